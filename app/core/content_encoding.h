#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Undoes an HTTP Content-Encoding. Qt's own decompression takes a gzip or deflate stream that
// stops half-way for a whole body and reports no error, so a cut-off download would pass for a
// complete one; the client asks for compression itself and decodes here, where the stream's end
// is checked.
namespace contentencoding {

// What the client announces in Accept-Encoding.
inline constexpr QByteArrayView kAccepted = "gzip, deflate";

struct Decoded {
    enum class Outcome { Complete, Broken, TooLarge };
    Outcome outcome = Outcome::Broken;
    QByteArray body;
};

// The body as the server meant it. Broken: an encoding not asked for, corrupt data, a stream
// that ends early or is followed by more bytes. TooLarge: the decoded body passes maxBytes.
Decoded decode(QByteArrayView encoding, const QByteArray& body, std::optional<qint64> maxBytes);

} // namespace contentencoding
