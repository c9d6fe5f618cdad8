#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The two white-space sets the program uses. They differ on purpose: U+0085 is trimmed
// but never splits, U+FEFF (the byte-order mark) does both.
namespace text {

bool isTrimSpace(QChar c);
bool isSplitSpace(QChar c);

// Removes leading and trailing trim-set characters.
QString trimmed(QStringView s);
// Splits at every run of split-set characters; no empty pieces.
QStringList splitOnSpace(QStringView s);

// UTF-8 with every malformed sequence replaced by U+FFFD.
QString decodeUtf8Lenient(QByteArrayView bytes);
// UTF-8 that must be well-formed; nothing when it is not.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

// At most maxChars UTF-16 units of text, cut where a reader sees a character end (never inside
// a flag or a surrogate pair). Only the units near the cut are looked at, so a text of megabytes
// costs no more than a short one.
QString cutAtCharacter(const QString& text, qsizetype maxChars);

// The value of a hexadecimal digit in either letter case, or -1.
constexpr int hexDigitValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace text
