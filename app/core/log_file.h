#pragma once

#include <QString>

// Both logs (the core's output and the engine's decisions) are kept below a size: once a
// file passes the limit it is cut back to its newest part.
namespace log_file {

inline constexpr qint64 kLimitBytes = 2097152; // 2 MiB
inline constexpr qint64 kKeptBytes = 524288; // 512 KiB

// When the file exists and is larger than the limit, rewrites it with only its last
// kKeptBytes. Returns false when that failed (callers ignore it).
bool cutBack(const QString& path);

} // namespace log_file
