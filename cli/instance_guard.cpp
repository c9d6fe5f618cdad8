#include "instance_guard.h"

#include "command_table.h"

#include "startup/instance_constants.h"

#include <QHostAddress>
#include <QTcpSocket>

InstanceGuard::InstanceGuard(QString busyReason)
    : m_busyReason(std::move(busyReason))
{
    if (m_server.listen(QHostAddress::LocalHost, instance::kPort))
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { answerWindows(); });
}

void InstanceGuard::answerWindows()
{
    while (QTcpSocket* peer = m_server.nextPendingConnection()) {
        // Read to the peer's end: a window whose hand-off fails runs on without a listener,
        // and closing first could make its write fail.
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->readAll(); });
        QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    }
    printErr(QStringLiteral("tarnctl: the window was not opened: ") + m_busyReason);
}
