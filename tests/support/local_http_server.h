#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// A request as the server received it: names of headers as sent, in order.
struct ReceivedRequest {
    QByteArray method;
    QByteArray target; // "/path?query", or the absolute URL when the client speaks to a proxy
    HeaderList headers;
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const; // letter case ignored
};

// What the server answers to one request.
struct ScriptedReply {
    int status = 200;
    HeaderList headers; // Content-Length and "Connection: close" are added unless given here
    QByteArray body;
    std::chrono::milliseconds delay { 0 }; // before the status line
    std::chrono::milliseconds bodyDelay { 0 }; // between the headers and the body
    bool hang = false; // never answer; the connection stays open until the server goes
    bool drop = false; // close the connection without a word
};

// A real HTTP/1.1 server on 127.0.0.1 for integration tests, run by the test's event loop.
// One request per connection. Replies come from the queue, then from the responder, else 404.
// Every request is recorded. Also usable as a stand-in HTTP proxy: it records the absolute
// target the client sends to a proxy.
class LocalHttpServer : public QObject {
public:
    using Responder = std::function<ScriptedReply(const ReceivedRequest&)>;

    // Port 0 picks a free ephemeral port.
    explicit LocalHttpServer(quint16 port = 0);
    ~LocalHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    QString url(const QString& pathAndQuery = QStringLiteral("/")) const;

    void enqueue(ScriptedReply reply) { m_queue.push_back(std::move(reply)); }
    void setResponder(Responder responder) { m_responder = std::move(responder); }

    const QList<ReceivedRequest>& requests() const { return m_requests; }

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ScriptedReply& reply);
    ScriptedReply next(const ReceivedRequest& request);

    QTcpServer* m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    std::deque<ScriptedReply> m_queue;
    Responder m_responder;
    QList<ReceivedRequest> m_requests;
};
