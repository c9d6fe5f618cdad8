#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// One file of an archive: its name inside the archive (UTF-8, forward slashes) and its bytes.
struct ZipEntry {
    QString name;
    QByteArray data;
};

// A zip archive of the entries, stored without compression: any standard tool opens it, and the
// program needs no compression library for the few megabytes it ever packs. Every entry carries
// the same modification time, given in local time. Entries and the archive stay below 4 GiB.
QByteArray zipArchive(const std::vector<ZipEntry>& entries, const QDateTime& modified);

// The CRC-32 (IEEE 802.3, as zip, gzip and PNG use it) of the bytes.
quint32 crc32(const QByteArray& bytes);
