/*
 * A small scripted HTTP server on the loopback address, driven by Qt's event loop. Bytes gather in
 * a buffer per socket until the head and the announced body are complete; then the request is
 * recorded, a reply is chosen, and it is sent, delayed, dropped or withheld as scripted. Each
 * connection serves one request.
 */
#include "local_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool hasHeader(const HeaderList& headers, QByteArrayView name)
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Parses the head of a request; nothing while it is incomplete.
std::optional<std::pair<ReceivedRequest, qsizetype>> parseHead(const QByteArray& buffer)
{
    // For "GET / HTTP/1.1" and a blank line, the end is found at 14 and the body starts at 18.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    ReceivedRequest request;
    // Trimming removes the carriage return left by the split, and value() gives empty text for a
    // missing part.
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    request.method = start.value(0);
    request.target = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    return std::make_pair(request, end + 4);
}

} // namespace

std::optional<QByteArray> ReceivedRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

LocalHttpServer::LocalHttpServer(quint16 port)
    : m_server(new QTcpServer(this))
{
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    // Port 0 lets the system pick a free one, which port() then reports. A failed listen shows
    // only through isListening().
    m_server->listen(QHostAddress::LocalHost, port);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LocalHttpServer::port() const
{
    return m_server->serverPort();
}

QString LocalHttpServer::url(const QString& pathAndQuery) const
{
    // The path is filled in last, so an escape such as %20 in it is not taken for a place marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery);
}

void LocalHttpServer::accept()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Deleted later, since the socket is still in the middle of emitting this signal.
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::readFrom(QTcpSocket* socket)
{
    auto buffer = m_buffers.find(socket);
    // The buffer is gone once the request has been taken, so bytes that arrive afterwards end
    // here.
    if (buffer == m_buffers.end())
        return;
    *buffer += socket->readAll();
    auto head = parseHead(*buffer);
    if (!head)
        return;
    auto& [request, bodyStart] = *head;
    // Without the header the length is 0 and the request is complete with its head.
    const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
    if (buffer->size() - bodyStart < length)
        return;
    request.body = buffer->mid(bodyStart, length);
    // Must follow the copy of the body, as the iterator is invalid from here on.
    m_buffers.erase(buffer); // one request per connection; later bytes are ignored
    m_requests.append(request);
    const ScriptedReply reply = next(request);
    // The connection stays open and silent until the client gives up.
    if (reply.hang)
        return;
    if (reply.drop) {
        socket->abort();
        return;
    }
    // The socket is the timer's context, so the answer is dropped if the client has gone and the
    // socket was deleted.
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, socket, [this, socket, reply] { answer(socket, reply); });
    else
        answer(socket, reply);
}

void LocalHttpServer::answer(QTcpSocket* socket, const ScriptedReply& reply)
{
    QByteArray head
        = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // A length set by the script wins, so a test can announce one that differs from the body.
    if (!hasHeader(reply.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!hasHeader(reply.headers, "Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";

    if (reply.bodyDelay.count() <= 0) {
        socket->write(head + reply.body);
        // Closes only after the pending bytes have been written.
        socket->disconnectFromHost();
        return;
    }
    socket->write(head);
    // The body is copied into the closure, because the reply is only a reference and may be gone
    // when the timer fires.
    QTimer::singleShot(reply.bodyDelay, socket, [socket, body = reply.body] {
        socket->write(body);
        socket->disconnectFromHost();
    });
}

ScriptedReply LocalHttpServer::next(const ReceivedRequest& request)
{
    // Queued replies go first, each used once; then the responder decides, and without one the
    // answer is 404.
    if (!m_queue.empty()) {
        ScriptedReply reply = std::move(m_queue.front());
        m_queue.pop_front();
        return reply;
    }
    if (m_responder)
        return m_responder(request);
    return ScriptedReply { .status = 404 };
}
