#pragma once

#include <QString>

#include <string_view>

// Replaces the file at path with bytes, in a new file that only the current user may read and
// write (mode 0600 where the platform has modes). The old file is removed first rather than
// truncated: a reader that opened it while it was readable by others would otherwise see the new
// content through its open handle. Throws std::runtime_error when any step fails.
void writePrivateFile(const QString& path, std::string_view bytes);
