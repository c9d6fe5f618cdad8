#include "startup/loopback_owners.h"

#include "core/text.h"
#include "startup/instance_constants.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <limits>

const LoopbackOwners::Socket* LoopbackOwners::find(
    quint16 localPort, quint16 remotePort, bool listening) const
{
    const auto found = std::find_if(m_sockets.begin(), m_sockets.end(), [&](const Socket& socket) {
        return socket.localPort == localPort && socket.listening == listening
            && (listening || socket.remotePort == remotePort);
    });
    return found == m_sockets.end() ? nullptr : &*found;
}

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

// "0100007F:BA30": the address as the kernel prints the raw 32-bit value, the port in hex.
bool parseEndpoint(QByteArrayView text, quint32& address, quint16& port)
{
    return text.size() == 13 && text[8] == ':' && parseNumber(text.first(8), 16, address)
        && parseNumber(text.sliced(9), 16, port);
}

} // namespace

bool isOurProgramImage(const QString& theirs, const QString& ours)
{
#ifdef _WIN32
    constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
    const auto programName = [](const QFileInfo& file) {
        QString name = file.fileName();
#ifdef _WIN32
        if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
            name.chop(4);
#endif
        return name;
    };
    const QFileInfo their(theirs);
    const QFileInfo our(ours);
    if (theirs.isEmpty() || ours.isEmpty() || their.absolutePath().compare(our.absolutePath(), kCase) != 0)
        return false;
    const QString name = programName(their);
    return name.compare(programName(our), kCase) == 0 || instance::kOurPrograms.contains(name, kCase);
}

std::vector<LoopbackOwners::Socket> parseProcNetTcp(QByteArrayView table)
{
    // The kernel prints the address in memory order, which is network order.
    const quint32 loopback = qToBigEndian<quint32>(0x7f000001u);
    const quint32 anyAddress = 0;
    constexpr int kListenState = 0x0a;
    constexpr int kTimeWaitState = 0x06; // printed as root's: belongs to no process any more
    std::vector<LoopbackOwners::Socket> sockets;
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
        LoopbackOwners::Socket socket;
        quint32 local = 0;
        quint32 remote = 0;
        int state = 0;
        if (!fields[0].endsWith(':') || !parseEndpoint(fields[1], local, socket.localPort)
            || !parseEndpoint(fields[2], remote, socket.remotePort) || !parseNumber(fields[3], 16, state)
            || !parseNumber(fields[7], 10, socket.owner) || !parseNumber(fields[9], 10, socket.node))
            continue;
        if (local != loopback || state == kTimeWaitState)
            continue;
        socket.listening = state == kListenState;
        if (socket.listening ? remote != anyAddress : remote != loopback)
            continue;
        sockets.push_back(socket);
    }
    return sockets;
}
