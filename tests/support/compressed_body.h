#pragma once

#include <QByteArray>

// HTTP bodies as a server compresses them: gzip, zlib-wrapped deflate (what "deflate" means)
// and the bare deflate stream some servers send under that name.
enum class Compression { Gzip, Zlib, RawDeflate };

QByteArray compressedBody(const QByteArray& data, Compression kind);
