#pragma once

#include "core/http_client.h"
#include "engine/poll_sources.h"

#include <functional>
#include <string>

// Reads the latency-test group from the core's control interface: GET /proxies on
// 127.0.0.1:9192, as the totals are read (directly, 2 seconds, the running core's secret);
// and asks it to test the group now (GET /group/proxy/delay, the same way, 3 seconds).
class ControlApiLatency final : public LatencySource {
public:
    ControlApiLatency(HttpClient& http, std::function<std::string()> secret)
        : m_http(http)
        , m_secret(std::move(secret))
    {
    }

    QCoro::Task<std::optional<ProxiesReading>> readLatency() override;
    QCoro::Task<LatencyTest> testLatency() override;

private:
    HttpClient& m_http;
    std::function<std::string()> m_secret;
};
