#pragma once

class QNetworkAccessManager;

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// An HTTP proxy given as host and port, e.g. the core's mixed inbound 127.0.0.1:12434.
struct HttpProxy {
    QString host;
    quint16 port = 0;

    bool operator==(const HttpProxy&) const = default;
};

// Response headers with names lower-cased on arrival; lookup ignores letter case.
class HttpHeaders {
public:
    void add(QByteArrayView name, QByteArrayView value);
    // The first header of that name, or nothing.
    std::optional<QByteArray> value(QByteArrayView name) const;
    const QList<std::pair<QByteArray, QByteArray>>& all() const { return m_headers; }

private:
    QList<std::pair<QByteArray, QByteArray>> m_headers;
};

// One plain GET. Cookies never carry over from one request to the next.
struct HttpRequest {
    QString url;
    // Sent in this order; the client adds only what the protocol needs (Host and the like).
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Limit for the whole exchange, from sending to the last body byte.
    std::chrono::milliseconds timeout { 15000 };
    // Nothing means a direct connection: never a system or application-wide proxy.
    std::optional<HttpProxy> proxy;
    // A body longer than this ends the request as TooLarge; nothing means no limit.
    std::optional<qint64> maxBodyBytes;
    // A client of its own, closed with force when the request ends: no connection made for
    // it is kept alive for a later request (whose server may be another process by then).
    bool ownClient = false;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
};

// Either a complete response (any status) or the reason there is none.
class HttpResult {
public:
    enum class Failure { BadUrl, Network, TimedOut, TooLarge };

    HttpResult(HttpResponse response)
        : m_response(std::move(response))
    {
    }
    HttpResult(Failure failure, QString detail = {})
        : m_failure(failure)
        , m_detail(std::move(detail))
    {
    }

    bool ok() const { return m_response.has_value(); }
    // Only when ok().
    const HttpResponse& response() const { return *m_response; }
    // Only when !ok().
    Failure failure() const { return m_failure; }
    const QString& detail() const { return m_detail; }

private:
    std::optional<HttpResponse> m_response;
    Failure m_failure = Failure::Network;
    QString m_detail;
};

// The program's HTTP: the subscription download, the core's statistics and the liveness
// probe. Never throws for network trouble; a failure is a result.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpResult> get(HttpRequest request) = 0;
};

// The real client over Qt's network stack. Redirects are followed as Qt does by default
// (never from https to http).
// One network manager per proxy serves every request of that route for the client's life
// (unless the request asks for a client of its own): a manager of its own per request costs
// a thread and a connection each time, and the statistics poll asks once a second. Cookies
// are never kept between requests.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient&) = delete;
    QtHttpClient& operator=(const QtHttpClient&) = delete;

    QCoro::Task<HttpResult> get(HttpRequest request) override;

private:
    std::shared_ptr<QNetworkAccessManager> managerFor(const std::optional<HttpProxy>& proxy);

    std::map<std::optional<std::pair<QString, quint16>>, std::shared_ptr<QNetworkAccessManager>> m_managers;
};
