#include "core/zip_writer.h"

#include <array>

namespace {

constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kEndOfCentralSignature = 0x06054b50;
// 2.0: the version every reader accepts for stored entries.
constexpr quint16 kVersion = 20;
// Bit 11: the names are UTF-8, so Cyrillic or other names read back unchanged.
constexpr quint16 kUtf8Names = 0x0800;
constexpr quint16 kStored = 0;

std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table {};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

void put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, quint16(value & 0xffff));
    put16(out, quint16(value >> 16));
}

// MS-DOS time and date, two-second steps, years from 1980 on.
quint16 dosTime(const QTime& time)
{
    return quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
}

quint16 dosDate(const QDate& date)
{
    const int year = std::max(date.year(), 1980) - 1980;
    return quint16((year << 9) | (date.month() << 5) | date.day());
}

struct EntryFacts {
    QByteArray name;
    quint32 crc = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

// The part of the local and the central header they share, from "version needed" to the
// extra field's length.
void putCommon(QByteArray& out, const EntryFacts& entry, quint16 time, quint16 date)
{
    put16(out, kVersion);
    put16(out, kUtf8Names);
    put16(out, kStored);
    put16(out, time);
    put16(out, date);
    put32(out, entry.crc);
    put32(out, entry.size);
    put32(out, entry.size);
    put16(out, quint16(entry.name.size()));
    put16(out, 0);
}

} // namespace

quint32 crc32(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = crcTable();
    quint32 c = 0xffffffffu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

QByteArray zipArchive(const std::vector<ZipEntry>& entries, const QDateTime& modified)
{
    const QDateTime local = modified.toLocalTime();
    const quint16 time = dosTime(local.time());
    const quint16 date = dosDate(local.date());

    QByteArray out;
    std::vector<EntryFacts> facts;
    facts.reserve(entries.size());
    for (const ZipEntry& entry : entries) {
        EntryFacts fact { entry.name.toUtf8(), crc32(entry.data), quint32(entry.data.size()),
            quint32(out.size()) };
        put32(out, kLocalHeaderSignature);
        putCommon(out, fact, time, date);
        out.append(fact.name);
        out.append(entry.data);
        facts.push_back(std::move(fact));
    }

    const auto centralStart = quint32(out.size());
    for (const EntryFacts& fact : facts) {
        put32(out, kCentralHeaderSignature);
        put16(out, kVersion); // made by: MS-DOS attributes, version 2.0
        putCommon(out, fact, time, date);
        put16(out, 0); // comment length
        put16(out, 0); // disk number
        put16(out, 0); // internal attributes
        put32(out, 0); // external attributes
        put32(out, fact.offset);
        out.append(fact.name);
    }
    const auto centralSize = quint32(out.size()) - centralStart;

    put32(out, kEndOfCentralSignature);
    put16(out, 0); // this disk
    put16(out, 0); // the disk the central directory starts on
    put16(out, quint16(facts.size()));
    put16(out, quint16(facts.size()));
    put32(out, centralSize);
    put32(out, centralStart);
    put16(out, 0); // comment length
    return out;
}
