#pragma once

#include <QByteArray>

// count bytes from the operating system's cryptographic random source (getrandom on Linux,
// BCryptGenRandom on Windows). Throws std::runtime_error when the source fails: a secret made
// of anything weaker would look fine and protect nothing.
QByteArray secureRandomBytes(qsizetype count);
