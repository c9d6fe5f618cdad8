#include "core/http_client.h"

#include "core/content_encoding.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <memory>

void HttpHeaders::add(QByteArrayView name, QByteArrayView value)
{
    m_headers.append({ name.toByteArray().toLower(), value.toByteArray() });
}

std::optional<QByteArray> HttpHeaders::value(QByteArrayView name) const
{
    const QByteArray wanted = name.toByteArray().toLower();
    for (const auto& [key, value] : m_headers) {
        if (key == wanted)
            return value;
    }
    return std::nullopt;
}

namespace {

// Qt reports HTTP error statuses as reply errors too; those still carry a complete response.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Replies belong to their manager; both go through deleteLater, because the awaiting
// coroutine resumes inside the reply's own finished signal.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

constexpr qint64 kReadBufferBytes = 1024 * 1024;

// Appending to a QByteArray at its end reallocates to the exact new size here (Qt 6.4), which
// makes collecting a body chunk by chunk quadratic: a 32 MiB body stalled the window for a
// quarter of a second. Doubling the room keeps it linear.
void appendGrowing(QByteArray& body, const QByteArray& chunk)
{
    if (body.capacity() - body.size() < chunk.size())
        body.reserve(std::max(2 * body.capacity(), body.size() + chunk.size()));
    body.append(chunk);
}

QNetworkProxy proxyFor(const std::optional<HttpProxy>& proxy)
{
    if (!proxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxy->host, proxy->port);
}

// Keeps no cookie: every request goes out as the first one from a fresh program would.
class NoCookies final : public QNetworkCookieJar {
public:
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

QtHttpClient::QtHttpClient() = default;
QtHttpClient::~QtHttpClient() = default;

namespace {

// A request in flight holds its manager too, so the client may go first; a manager that goes
// closes its connections.
std::shared_ptr<QNetworkAccessManager> newManager(const std::optional<HttpProxy>& proxy)
{
    std::shared_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager, DeleteLater());
    manager->setProxy(proxyFor(proxy));
    manager->setCookieJar(new NoCookies);
    return manager;
}

} // namespace

std::shared_ptr<QNetworkAccessManager> QtHttpClient::managerFor(const std::optional<HttpProxy>& proxy)
{
    std::optional<std::pair<QString, quint16>> key;
    if (proxy)
        key.emplace(proxy->host, proxy->port);
    auto& manager = m_managers[key];
    if (!manager)
        manager = newManager(proxy);
    return manager;
}

QCoro::Task<HttpResult> QtHttpClient::get(HttpRequest request)
{
    using Failure = HttpResult::Failure;
    const QUrl url(request.url, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return HttpResult(Failure::BadUrl, request.url);

    const std::shared_ptr<QNetworkAccessManager> manager
        = request.ownClient ? newManager(request.proxy) : managerFor(request.proxy);
    QNetworkRequest netRequest(url);
    for (const auto& [name, value] : request.headers)
        netRequest.setRawHeader(name, value);
    // Asked for here, Qt leaves the body compressed, and the decoding below sees where it ends.
    netRequest.setRawHeader("Accept-Encoding", contentencoding::kAccepted.toByteArray());
    const std::unique_ptr<QNetworkReply, DeleteLater> owned(manager->get(netRequest));
    QNetworkReply* const reply = owned.get();
    if (request.maxBodyBytes) {
        // Qt's network thread otherwise reads as fast as the peer sends and queues every chunk
        // for this thread: an endless body piles up hundreds of megabytes in the event queue
        // and stalls the window long before the cap below gets to see it. A bounded buffer
        // makes it stop reading until the chunks here have been taken.
        reply->setReadBufferSize(kReadBufferBytes);
    }

    // The body is collected as it arrives so that the size limit holds before Qt buffers it all.
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer); // a coarse one may cut the limit short by 5 %
    QObject::connect(deadline, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort(); // resumes the coroutine; nothing of the frame is touched after this
    });
    const auto reading = QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        appendGrowing(body, reply->readAll());
        if (request.maxBodyBytes && body.size() > *request.maxBodyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    deadline->start(request.timeout);

    co_await qCoro(reply).waitForFinished();
    deadline->stop();
    QObject::disconnect(reading);

    if (timedOut)
        co_return HttpResult(Failure::TimedOut, request.url);
    if (tooLarge)
        co_return HttpResult(Failure::TooLarge, request.url);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && !isStatusError(error)))
        co_return HttpResult(Failure::Network, reply->errorString());

    appendGrowing(body, reply->readAll());
    if (request.maxBodyBytes && body.size() > *request.maxBodyBytes)
        co_return HttpResult(Failure::TooLarge, request.url);
    HttpResponse response;
    response.status = status.toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.add(name, value);
    contentencoding::Decoded decoded = contentencoding::decode(
        response.headers.value("content-encoding").value_or(QByteArray()), body, request.maxBodyBytes);
    if (decoded.outcome == contentencoding::Decoded::Outcome::TooLarge)
        co_return HttpResult(Failure::TooLarge, request.url);
    if (decoded.outcome == contentencoding::Decoded::Outcome::Broken)
        co_return HttpResult(Failure::Network, QStringLiteral("incomplete or corrupt compressed body"));
    response.body = std::move(decoded.body);
    co_return HttpResult(std::move(response));
}
