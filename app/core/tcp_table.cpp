#include "core/tcp_table.h"

#include "core/text.h"

#include <cstring>
#include <limits>

namespace {

// The next field of a table line, skipping the spaces before it; empty at the end.
QByteArrayView nextField(QByteArrayView line, qsizetype& at)
{
    while (at < line.size() && line[at] == ' ')
        ++at;
    const qsizetype begin = at;
    while (at < line.size() && line[at] != ' ')
        ++at;
    return line.sliced(begin, at - begin);
}

template <typename Number> bool parseNumber(QByteArrayView text, int base, Number& out)
{
    if (text.isEmpty())
        return false;
    quint64 value = 0;
    for (const char c : text) {
        const int digit
            = base == 16 ? text::hexDigitValue(char16_t(c)) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0 || value > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
            return false;
        value = value * quint64(base) + quint64(digit);
    }
    if (value > std::numeric_limits<Number>::max())
        return false;
    out = Number(value);
    return true;
}

// "0100007F:BA30", or 32 hex digits before the colon for IPv6: the kernel prints the address
// as the raw 32-bit words of its memory, in this machine's byte order, and the port in hex.
bool parseEndpoint(QByteArrayView text, QHostAddress& address, quint16& port)
{
    const qsizetype colon = text.indexOf(':');
    if ((colon != 8 && colon != 32) || !parseNumber(text.sliced(colon + 1), 16, port)
        || text.size() - colon - 1 != 4)
        return false;
    quint8 bytes[16];
    for (qsizetype word = 0; word * 8 < colon; ++word) {
        quint32 raw = 0;
        if (!parseNumber(text.sliced(word * 8, 8), 16, raw))
            return false;
        std::memcpy(bytes + word * 4, &raw, sizeof raw);
    }
    if (colon == 8) {
        address.setAddress(
            quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3]);
    } else {
        address.setAddress(bytes);
    }
    return true;
}

} // namespace

std::vector<TcpTableRow> parseProcNetTcpTable(QByteArrayView table)
{
    constexpr int kListenState = 0x0a;
    constexpr int kTimeWaitState = 0x06;
    std::vector<TcpTableRow> rows;
    qsizetype lineBegin = 0;
    while (lineBegin < table.size()) {
        qsizetype lineEnd = table.indexOf('\n', lineBegin);
        if (lineEnd < 0)
            lineEnd = table.size();
        const QByteArrayView line = table.sliced(lineBegin, lineEnd - lineBegin);
        lineBegin = lineEnd + 1;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        QByteArrayView fields[10];
        qsizetype at = 0;
        for (QByteArrayView& field : fields)
            field = nextField(line, at);
        TcpTableRow row;
        int state = 0;
        if (!fields[0].endsWith(':') || !parseEndpoint(fields[1], row.local, row.localPort)
            || !parseEndpoint(fields[2], row.remote, row.remotePort) || !parseNumber(fields[3], 16, state)
            || !parseNumber(fields[7], 10, row.owner) || !parseNumber(fields[9], 10, row.node))
            continue;
        row.listening = state == kListenState;
        row.timeWait = state == kTimeWaitState;
        rows.push_back(row);
    }
    return rows;
}
