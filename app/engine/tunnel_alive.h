#pragma once

#include "core/http_client.h"
#include "engine/poll_sources.h"

// The liveness probe: fetches the connectivity-check URL through the core's own mixed proxy,
// so it only succeeds when traffic really passes through the tunnel. 204 or 200 is alive;
// any other status, a failure, a time-out or an oversized body is dead. Every probe runs on a
// fresh client that is closed when it ends.
class TunnelAlive final : public LivenessProbe {
public:
    // The fixed proxy 127.0.0.1:12434 and the connectivity-check setting.
    explicit TunnelAlive(HttpClient& http);
    // Tests point the probe at their own proxy and check server.
    TunnelAlive(HttpClient& http, HttpProxy proxy, QString checkUrl);

    // The core's mixed inbound, 127.0.0.1:12434.
    static HttpProxy coreProxy();

    QCoro::Task<bool> tunnelAlive() override;

private:
    HttpClient& m_http;
    HttpProxy m_proxy;
    QString m_checkUrl;
};
