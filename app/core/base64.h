#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace base64 {

// Decodes base64 written the way subscription services write it: either alphabet (the
// URL-safe "-" and "_" read as "+" and "/"), percent escapes of alphabet characters,
// missing "=" padding. Anything else (a character outside the alphabet, white space and
// line breaks included, or padding in the wrong place) gives nothing.
std::optional<QByteArray> decodeLenient(QStringView text);
// The same over bytes taken one for one as characters (bytes beyond ASCII are refused).
std::optional<QByteArray> decodeLenient(QByteArrayView ascii);

} // namespace base64
