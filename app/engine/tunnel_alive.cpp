/*
 * Sends one GET through a proxy and turns the outcome into alive or dead. The public constructor
 * with one argument fills in the core's own proxy address and the configured check URL, then
 * delegates to the other.
 */
#include "engine/tunnel_alive.h"

#include "engine/health_constants.h"

TunnelAlive::TunnelAlive(HttpClient& http)
    : TunnelAlive(http, coreProxy(), health::kConnectivityCheckUrl)
{
}

HttpProxy TunnelAlive::coreProxy()
{
    return HttpProxy { QString::fromLatin1(corecontract::kLoopbackHost), quint16(corecontract::kProxyPort) };
}

TunnelAlive::TunnelAlive(HttpClient& http, HttpProxy proxy, QString checkUrl)
    : m_http(http)
    , m_proxy(std::move(proxy))
    , m_checkUrl(std::move(checkUrl))
{
}

QCoro::Task<bool> TunnelAlive::tunnelAlive()
{
    HttpRequest request;
    request.url = m_checkUrl;
    request.proxy = m_proxy;
    request.timeout = health::kProbeLimit;
    request.maxBodyBytes = health::kProbeBodyCap;
    // A kept-alive connection to the proxy port would outlive the core it was made to.
    request.ownClient = true;
    const HttpResult result = co_await m_http.get(std::move(request));
    // Tested first, since a status is read only from a successful result.
    if (!result.ok())
        co_return false;
    const int status = result.response().status;
    co_return status == 204 || status == 200;
}
