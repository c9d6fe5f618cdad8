#include "core/tcp_connect.h"

#include <QTcpSocket>
#include <QTimer>

#include <coroutine>

namespace {

// Resumes the awaiting coroutine on the first of: connected, error, time limit. The
// connections and the timer hang off a context object owned by the awaiter, so whatever
// did not fire is cancelled when the awaiter goes away.
class ConnectOutcome {
public:
    ConnectOutcome(QTcpSocket& socket, std::chrono::milliseconds limit)
        : m_socket(socket)
        , m_limit(limit)
    {
    }

    bool await_ready() const { return settled(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        QObject* context = m_context.get();
        auto finish = [socket = &m_socket, context, waiter] {
            socket->disconnect(context); // only the first outcome counts
            waiter.resume(); // the awaiter (and the context) may be gone after this
        };
        QObject::connect(&m_socket, &QTcpSocket::connected, context, finish);
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, context, finish);
        QTimer::singleShot(m_limit, Qt::PreciseTimer, context, finish);
    }

    bool await_resume() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    bool settled() const
    {
        const auto state = m_socket.state();
        return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
    }

    QTcpSocket& m_socket;
    std::chrono::milliseconds m_limit;
    // Held by pointer: QCoro may move the awaiter before suspending.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace

QCoro::Task<bool> connectWithin(
    QTcpSocket& socket, QHostAddress host, quint16 port, std::chrono::milliseconds limit)
{
    socket.connectToHost(host, port);
    const bool connected = co_await ConnectOutcome(socket, limit);
    if (!connected)
        socket.abort();
    co_return connected;
}
