#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class Clock;
class QTcpServer;
class QTcpSocket;

// The running instance's end of the hand-off: a TCP listener on 127.0.0.1 that takes one
// message per connection. A message is every byte the peer sent before closing its side;
// it goes to the receiver then. A connection that fails, sends more than the cap or falls
// silent for the idle limit is dropped without a message. Connections are independent;
// each one's message arrives when its own peer closes.
class HandoffListener final : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QByteArray& message)>;

    HandoffListener(Clock& clock, Receiver receiver);
    ~HandoffListener() override;

    // Binds 127.0.0.1:port and starts accepting. False when the port cannot be had.
    bool listen(quint16 port);
    bool isListening() const;

private:
    void accept(QTcpSocket* socket);

    Clock& m_clock;
    Receiver m_receiver;
    QTcpServer* m_server;
};
