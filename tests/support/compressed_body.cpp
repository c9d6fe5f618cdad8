/*
 * Compresses a whole buffer in one zlib call, in the wrapping asked for.
 */
#include "compressed_body.h"

#include <zlib.h>

#include <stdexcept>

QByteArray compressedBody(const QByteArray& data, Compression kind)
{
    // zlib reads the wrapping from this number: 31 writes gzip, 15 zlib, and a negative value no
    // wrapper.
    const int windowBits = kind == Compression::Gzip ? 15 + 16 : kind == Compression::Zlib ? 15 : -15;
    z_stream stream {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound() gives the worst-case size, so one Z_FINISH call can complete.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}
