#include "startup/handoff_listener.h"

#include "core/clock.h"
#include "startup/instance_constants.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// One accepted connection: collects the bytes, enforces the cap and the idle limit, and
// hands the message on when the peer closes. Deletes itself when done.
class HandoffPeer final : public QObject {
public:
    HandoffPeer(QTcpSocket* socket, Clock& clock, HandoffListener::Receiver receiver, QObject* parent)
        : QObject(parent)
        , m_socket(socket)
        , m_receiver(std::move(receiver))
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
        collect();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            finish();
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

    void drop()
    {
        if (m_done)
            return;
        end();
        m_socket->abort();
    }

    void end()
    {
        m_done = true;
        m_idleCheck.reset();
        deleteLater();
    }

    QTcpSocket* m_socket;
    HandoffListener::Receiver m_receiver;
    std::unique_ptr<PeriodicTimer> m_idleCheck;
    QByteArray m_buffer;
    bool m_heardSinceCheck = false;
    bool m_done = false;
};

} // namespace

HandoffListener::HandoffListener(Clock& clock, Receiver receiver)
    : m_clock(clock)
    , m_receiver(std::move(receiver))
    , m_server(new QTcpServer(this))
{
    m_server->setListenBacklogSize(instance::kAcceptQueue);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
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

void HandoffListener::accept(QTcpSocket* socket)
{
    new HandoffPeer(socket, m_clock, m_receiver, this);
}
