/*
 * The order is fixed: the old file goes first, because NewOnly makes the open fail when anything
 * still stands at the path.
 */
#include "core/private_file.h"

#include <QFile>

#include <stdexcept>

void writePrivateFile(const QString& path, std::string_view bytes)
{
    if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error("cannot replace " + path.toStdString());
    QFile file(path);
    const auto size = qint64(bytes.size());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
        || file.write(bytes.data(), size) != size || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}
