/*
 * Sends one message to the listener on the loopback port and reports the outcome. The coroutine
 * connects, checks who owns the listener, then writes and closes, as the close marks the message's
 * end. The blocking variant runs it in a local event loop.
 */
#include "startup/handoff_client.h"

#include "core/tcp_connect.h"
#include "startup/instance_constants.h"
#include "startup/loopback_owners.h"

#include <QCoroAbstractSocket>
#include <QEventLoop>
#include <QTcpSocket>

QCoro::Task<Handoff> handOff(quint16 port, QString message)
{
    QTcpSocket socket;
    const bool connected
        = co_await connectWithin(socket, QHostAddress::LocalHost, port, instance::kConnectLimit);
    if (!connected)
        co_return Handoff::Failed;
    if (!LoopbackOwners::now().listenerIsOurProgram(port)) {
        socket.abort();
        co_return Handoff::ForeignListener;
    }

    const QByteArray bytes = message.toUtf8();
    if (socket.write(bytes) != bytes.size())
        co_return Handoff::Failed;
    socket.flush();
    // Closing waits for the written bytes to leave; a write error also ends in disconnected.
    socket.disconnectFromHost();
    // With nothing left to write the socket is already unconnected, and no further disconnected
    // signal would come.
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        const bool closed = co_await qCoro(socket).waitForDisconnected(instance::kConnectLimit);
        if (!closed)
            co_return Handoff::Failed;
    }
    // UnknownSocketError is also Qt's initial value, before any error; a peer closing first counts
    // as delivered too.
    const auto error = socket.error();
    const bool sent
        = error == QAbstractSocket::UnknownSocketError || error == QAbstractSocket::RemoteHostClosedError;
    co_return sent ? Handoff::Delivered : Handoff::Failed;
}

Handoff handOffAndWait(quint16 port, const QString& message)
{
    QEventLoop loop;
    bool done = false;
    Handoff handedOver = Handoff::Failed;
    const auto run = [&]() -> QCoro::Task<> {
        handedOver = co_await handOff(port, message);
        done = true;
        loop.quit();
    };
    const QCoro::Task<> task = run();
    // The task starts at once; if it finished without suspending, its quit() came before exec(),
    // which would then never return.
    if (!done)
        loop.exec();
    return handedOver;
}
