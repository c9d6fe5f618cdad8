#include "startup/loopback_owners.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <algorithm>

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

// "0100007F:BA30": the address as the kernel prints the raw 32-bit value, the port in hex.
bool parseEndpoint(QByteArrayView text, quint32& address, quint16& port)
{
    const qsizetype colon = text.indexOf(':');
    if (colon != 8 || text.size() != 13)
        return false;
    bool addressOk = false;
    bool portOk = false;
    address = text.first(colon).toByteArray().toUInt(&addressOk, 16);
    port = text.sliced(colon + 1).toByteArray().toUShort(&portOk, 16);
    return addressOk && portOk;
}

} // namespace

std::vector<LoopbackOwners::Socket> parseProcNetTcp(QByteArrayView table)
{
    // The kernel prints the address in memory order, which is network order.
    const quint32 loopback = qToBigEndian<quint32>(0x7f000001u);
    const quint32 anyAddress = 0;
    constexpr int kListenState = 0x0a;
    constexpr int kTimeWaitState = 0x06; // printed as root's: belongs to no process any more
    std::vector<LoopbackOwners::Socket> sockets;
    for (const QByteArray& line : QByteArray(table.data(), table.size()).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 10 || !fields[0].endsWith(':'))
            continue;
        LoopbackOwners::Socket socket;
        quint32 local = 0;
        quint32 remote = 0;
        bool stateOk = false;
        bool uidOk = false;
        bool nodeOk = false;
        if (!parseEndpoint(fields[1], local, socket.localPort)
            || !parseEndpoint(fields[2], remote, socket.remotePort))
            continue;
        const int state = fields[3].toInt(&stateOk, 16);
        socket.owner = fields[7].toULongLong(&uidOk);
        socket.node = fields[9].toULongLong(&nodeOk);
        if (!stateOk || !uidOk || !nodeOk || local != loopback || state == kTimeWaitState)
            continue;
        socket.listening = state == kListenState;
        if (socket.listening ? remote != anyAddress : remote != loopback)
            continue;
        sockets.push_back(socket);
    }
    return sockets;
}
