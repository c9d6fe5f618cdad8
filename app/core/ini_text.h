#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

// The text of the preferences file: the INI dialect Qt's settings write (section [General] for
// top-level keys, quoted values with backslash escapes, "@" doubled), so a file written by an
// earlier version reads the same. Reading is forgiving: a line that cannot be read is skipped
// and the rest is kept, because one bad line must not cost the user every other value.
namespace ini {

// Keys with their section in front ("section/key"); top-level keys have none.
using Entries = QMap<QString, QString>;

struct Content {
    Entries entries;
    // Something was skipped or repaired: a line without "=", a NUL byte, bytes that are not
    // UTF-8, an open quote or section, a byte-order mark.
    bool damaged = false;
};

Content read(QByteArrayView file);
QByteArray write(const Entries& entries);

} // namespace ini
