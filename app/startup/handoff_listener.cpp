#include "startup/handoff_listener.h"

#include "core/clock.h"
#include "core/log_categories.h"
#include "startup/instance_constants.h"
#include "startup/loopback_owners.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// One accepted connection: collects the bytes, enforces the cap and the idle limit, and
// hands the message on when the peer closes. Deletes itself when done.
class HandoffPeer final : public QObject {
public:
    // Told of every chunk heard and of the end, so the listener can rank its peers by silence.
    using Notify = std::function<void(HandoffPeer*)>;

    HandoffPeer(QTcpSocket* socket, Clock& clock, HandoffListener::Receiver receiver, Notify heard,
        Notify ended, QObject* parent)
        : QObject(parent)
        , m_socket(socket)
        , m_receiver(std::move(receiver))
        , m_heard(std::move(heard))
        , m_ended(std::move(ended))
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { collect(); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // Qt reports the peer's orderly close as an error too; that one is the message end.
            if (error != QAbstractSocket::RemoteHostClosedError)
                drop();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
        m_idleCheck = clock.every(instance::kIdleLimit, [this] {
            if (!std::exchange(m_heardSinceCheck, false))
                drop();
        });
    }

    // Takes what arrived before the connections above were made.
    void start()
    {
        collect();
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    }

    // Takes at once what the system holds for this peer, its close included, without waiting:
    // true when anything arrived or the peer is done.
    bool poll()
    {
        const qsizetype before = m_buffer.size();
        collect();
        // A zero wait only looks; the second look sees a close that came behind the bytes.
        for (int look = 0; look < 2 && !m_done && m_socket->waitForReadyRead(0); ++look) { }
        return m_done || m_buffer.size() != before;
    }

    void drop()
    {
        if (m_done)
            return;
        end();
        m_socket->abort();
    }

private:
    void collect()
    {
        if (m_done)
            return;
        const QByteArray chunk = m_socket->readAll();
        if (chunk.isEmpty())
            return;
        m_heardSinceCheck = true;
        m_heard(this);
        m_buffer += chunk;
        if (m_buffer.size() > instance::kMessageCap)
            drop();
    }

    void finish()
    {
        collect();
        if (m_done)
            return;
        end();
        m_receiver(m_buffer);
    }

    void end()
    {
        m_done = true;
        m_idleCheck.reset();
        m_ended(this);
        deleteLater();
    }

    QTcpSocket* m_socket;
    HandoffListener::Receiver m_receiver;
    Notify m_heard;
    Notify m_ended;
    std::unique_ptr<PeriodicTimer> m_idleCheck;
    QByteArray m_buffer;
    bool m_heardSinceCheck = false;
    bool m_done = false;
};

} // namespace

HandoffListener::HandoffListener(Clock& clock, Receiver receiver, int maxConnections)
    : m_clock(clock)
    , m_receiver(std::move(receiver))
    , m_server(new QTcpServer(this))
    , m_maxConnections(maxConnections)
{
    m_server->setListenBacklogSize(instance::kAcceptQueue);
    // The server announces every connection on its own while it takes a burst in; they are
    // admitted together once it is done, with one look at the system's table for all of them.
    m_server->setMaxPendingConnections(instance::kAcceptQueue);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        if (!std::exchange(m_admitQueued, true))
            QMetaObject::invokeMethod(
                this, [this] { admitArrived(); }, Qt::QueuedConnection);
    });
}

void HandoffListener::admitArrived()
{
    m_admitQueued = false;
    QList<QTcpSocket*> arrived;
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        arrived << socket;
    if (arrived.isEmpty())
        return;
    // A peer that sent and closed already still has its row while this end is open.
    const LoopbackOwners owners = LoopbackOwners::now();
    for (QTcpSocket* socket : arrived) {
        if (owners.peerIsOurUser(socket->peerPort(), socket->localPort())) {
            accept(socket);
            continue;
        }
        qCWarning(lcStartup) << "hand-off: refused a connection from a process of another user";
        socket->abort();
        socket->deleteLater();
    }
}

HandoffListener::~HandoffListener() = default;

bool HandoffListener::listen(quint16 port)
{
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, port);
}

bool HandoffListener::isListening() const
{
    return m_server->isListening();
}

void HandoffListener::makeRoom()
{
    // Connections accepted in one burst (the loop was busy) have not been read yet, so the one
    // silent the longest may hold a whole message with its close: it is looked at first, and
    // only dropped when nothing came. One that did moves back in the line, or is done.
    for (int looks = 0; m_peers.size() >= m_maxConnections; ++looks) {
        auto* oldest = static_cast<HandoffPeer*>(m_peers.front());
        if (looks >= m_maxConnections || !oldest->poll())
            oldest->drop(); // leaves m_peers through its end
    }
}

void HandoffListener::accept(QTcpSocket* socket)
{
    makeRoom();
    const auto heard = [this](HandoffPeer* peer) {
        m_peers.removeOne(peer);
        m_peers.append(peer);
    };
    const auto ended = [this](HandoffPeer* peer) { m_peers.removeOne(peer); };
    auto* peer = new HandoffPeer(socket, m_clock, m_receiver, heard, ended, this);
    m_peers.append(peer);
    peer->start();
}
