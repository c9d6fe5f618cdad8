#pragma once

#include <QList>
#include <QString>

// Linux only. Processes as a /proc tree shows them, to find the cores no handle of ours reaches. By the
// real uid in "status" and argv[0] in "cmdline": "exe" is refused to the same user for a
// process that holds a file capability, the other two stay readable.
namespace procscan {

// Whether the entry of that pid under procRoot is a process of that real uid whose argv[0] is
// the program; false when the entry is gone or unreadable.
bool runs(const QString& procRoot, qint64 pid, uint uid, const QString& program);

// Every such process but the calling one, in no particular order.
QList<qint64> find(const QString& procRoot, uint uid, const QString& program);

} // namespace procscan
