/*
 * Shrinks an oversized file to its last bytes, in place.
 */
#include "core/log_file.h"

#include <QFile>
#include <QFileInfo>

namespace log_file {

bool cutBack(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= kLimitBytes)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Must be read before the reopening below empties the file. The cut counts bytes, so the first
    // kept line may be partial.
    const QByteArray tail = file.readAll().right(kKeptBytes);
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(tail) == tail.size();
    return file.flush() && written;
}

} // namespace log_file
