/*
 * Reduces the system's TCP table to its loopback sockets and compares executable paths.
 * LoopbackOwners::now reads the table once, so each object is a snapshot that does not follow
 * later changes; the platform-specific ownership checks look sockets up in it through find.
 */
#include "startup/loopback_owners.h"

#include "core/tcp_table.h"
#include "startup/instance_constants.h"

#include <QFileInfo>

#include <algorithm>

// The result points into m_sockets and is valid only as long as this object. A listener has no
// peer, so its remotePort is ignored.
const LoopbackOwners::Socket* LoopbackOwners::find(
    quint16 localPort, quint16 remotePort, bool listening) const
{
    const auto found = std::find_if(m_sockets.begin(), m_sockets.end(), [&](const Socket& socket) {
        return socket.localPort == localPort && socket.listening == listening
            && (listening || socket.remotePort == remotePort);
    });
    return found == m_sockets.end() ? nullptr : &*found;
}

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
    // Two unreadable paths must not count as equal, hence the empty checks. The directory has to
    // match as well: a program of the same name elsewhere is foreign.
    if (theirs.isEmpty() || ours.isEmpty() || their.absolutePath().compare(our.absolutePath(), kCase) != 0)
        return false;
    const QString name = programName(their);
    return name.compare(programName(our), kCase) == 0 || instance::kOurPrograms.contains(name, kCase);
}

LoopbackOwners LoopbackOwners::now()
{
    return LoopbackOwners(loopbackSockets(readTcpTable()));
}

std::vector<LoopbackOwners::Socket> loopbackSockets(const std::vector<TcpTableRow>& rows)
{
    const QHostAddress loopback(QHostAddress::LocalHost);
    const QHostAddress anyAddress(QHostAddress::AnyIPv4);
    std::vector<LoopbackOwners::Socket> sockets;
    for (const TcpTableRow& row : rows) {
        if (row.local != loopback || row.timeWait || row.remote != (row.listening ? anyAddress : loopback))
            continue;
        sockets.push_back(LoopbackOwners::Socket {
            .localPort = row.localPort,
            .remotePort = row.remotePort,
            .listening = row.listening,
            .owner = row.owner,
            .node = row.node,
        });
    }
    return sockets;
}

std::vector<LoopbackOwners::Socket> parseProcNetTcp(QByteArrayView table)
{
    return loopbackSockets(parseProcNetTcpTable(table));
}
