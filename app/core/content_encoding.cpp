/*
 * Turns a response body back into plain bytes according to its Content-Encoding name. decode()
 * maps the name to a zlib window setting, and inflateWith() runs the whole body through one
 * stream, collecting the output chunk by chunk. Each call sets up and ends its own stream, so
 * calls share no state.
 */
#include "core/content_encoding.h"

#include <zlib.h>

#include <algorithm>

namespace contentencoding {

namespace {

using Outcome = Decoded::Outcome;

constexpr int kGzipWindow = 15 + 16; // zlib's way of saying "expect a gzip header"
constexpr int kZlibWindow = 15;
constexpr int kRawDeflateWindow = -15;
constexpr qsizetype kChunk = 256 * 1024;

Decoded inflateWith(int windowBits, const QByteArray& body, std::optional<qint64> maxBytes)
{
    z_stream stream {};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    Decoded decoded;
    int result = Z_OK;
    while (result == Z_OK) {
        const qsizetype used = decoded.body.size();
        // Doubling the room keeps the total copying linear, however many chunks the body unpacks
        // to.
        if (decoded.body.capacity() < used + kChunk)
            decoded.body.reserve(std::max(2 * decoded.body.capacity(), used + kChunk));
        decoded.body.resize(used + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(decoded.body.data() + used);
        stream.avail_out = uInt(kChunk);
        result = inflate(&stream, Z_NO_FLUSH);
        decoded.body.resize(used + kChunk - qsizetype(stream.avail_out));
        // Checked after every chunk, so the output passes the limit by at most 256 KiB: with a
        // limit of 1000 bytes, a huge body stops after the first chunk.
        if (maxBytes && decoded.body.size() > *maxBytes) {
            inflateEnd(&stream);
            return { Outcome::TooLarge, {} };
        }
    }
    // Z_BUF_ERROR here means the input ran out before the stream's end: the body was cut short.
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        return {};
    decoded.outcome = Outcome::Complete;
    return decoded;
}

} // namespace

Decoded decode(QByteArrayView encoding, const QByteArray& body, std::optional<qint64> maxBytes)
{
    const QByteArray name = encoding.trimmed().toByteArray().toLower();
    if (name.isEmpty() || name == "identity")
        return { Outcome::Complete, body };
    if (name == "gzip" || name == "x-gzip")
        return inflateWith(kGzipWindow, body, maxBytes);
    if (name == "deflate") {
        // The standard says zlib-wrapped; some servers send the bare stream.
        Decoded wrapped = inflateWith(kZlibWindow, body, maxBytes);
        // Only Broken earns a second try, which starts again from the first byte; TooLarge is
        // final.
        if (wrapped.outcome != Outcome::Broken)
            return wrapped;
        return inflateWith(kRawDeflateWindow, body, maxBytes);
    }
    // Other names, and lists such as "gzip, br", come back Broken, the default outcome.
    return {};
}

} // namespace contentencoding
