#pragma once

#include "core/tcp_table.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

// Who owns the loopback TCP sockets of the hand-off, as the system tells. A loopback port is
// open to every local user and every program: the listener takes a message only from a process
// of its own user, and a second start hands its link (the user's subscription address) only to
// a listener that is this program running as this user. Whatever the system does not tell
// counts as foreign.
class LoopbackOwners {
public:
    // One IPv4 TCP socket on 127.0.0.1 (to 127.0.0.1 when connected). owner is the socket's
    // user id on Linux and its process id on Windows; node is the socket's inode on Linux.
    struct Socket {
        quint16 localPort = 0;
        quint16 remotePort = 0;
        bool listening = false;
        quint64 owner = 0;
        quint64 node = 0;
        bool operator==(const Socket&) const = default;
    };

    explicit LoopbackOwners(std::vector<Socket> sockets)
        : m_sockets(std::move(sockets))
    {
    }

    // The system's table at this moment; empty when it cannot be read.
    static LoopbackOwners now();

    // True when the socket of 127.0.0.1:peerPort connected to our 127.0.0.1:localPort belongs
    // to a process of this process's user.
    bool peerIsOurUser(quint16 peerPort, quint16 localPort) const;
    // True when the listener on 127.0.0.1:port belongs to this process's user and to a process
    // that runs one of our programs (see isOurProgramImage).
    bool listenerIsOurProgram(quint16 port) const;

private:
    const Socket* find(quint16 localPort, quint16 remotePort, bool listening) const;

    std::vector<Socket> m_sockets;
};

// Whether the executable at theirs is one of our programs beside ours: the window and tarnctl
// share the port, and a window started while tarnctl holds it hands its link over and ends
// rather than running a second engine beside tarnctl's. Names are compared without case and
// without an ".exe" on Windows.
bool isOurProgramImage(const QString& theirs, const QString& ours);

// The IPv4 sockets on 127.0.0.1 among the system's table rows: listeners, and connections to
// 127.0.0.1 still held by a process (not waiting out their close).
std::vector<LoopbackOwners::Socket> loopbackSockets(const std::vector<TcpTableRow>& rows);

// The same, of a Linux /proc/net/tcp table (lines that do not parse are left out).
std::vector<LoopbackOwners::Socket> parseProcNetTcp(QByteArrayView table);
