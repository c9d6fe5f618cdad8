#pragma once

#include "core/input_limits.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

class Clock;
class QTcpServer;
class QTcpSocket;

// The running instance's end of the hand-off: a TCP listener on 127.0.0.1 that takes one
// message per connection, and only from a process of this process's user (others are cut off
// unread, with a warning). A message is every byte the peer sent before closing its side;
// it goes to the receiver then. A connection that fails, sends more than the cap or falls
// silent for the idle limit is dropped without a message. Connections are independent;
// each one's message arrives when its own peer closes. At most maxConnections are open at once:
// a new one pushes out the one that has been silent the longest.
class HandoffListener final : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QByteArray& message)>;

    HandoffListener(Clock& clock, Receiver receiver, int maxConnections = limits::kHandoffConnections);
    ~HandoffListener() override;

    // Binds 127.0.0.1:port and starts accepting. False when the port cannot be had.
    bool listen(quint16 port);
    bool isListening() const;

private:
    void admitArrived();
    void accept(QTcpSocket* socket);
    void makeRoom();

    Clock& m_clock;
    Receiver m_receiver;
    QTcpServer* m_server;
    int m_maxConnections;
    // Open connections, the one silent the longest first.
    QList<QObject*> m_peers;
    bool m_admitQueued = false;
};
