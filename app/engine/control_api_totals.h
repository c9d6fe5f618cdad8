#pragma once

#include "core/http_client.h"
#include "engine/poll_sources.h"

// Reads the byte totals from the core's control interface: GET /connections on 127.0.0.1:9192,
// directly (never through a proxy), with a limit of 2 seconds for the whole answer.
class ControlApiTotals final : public TotalsSource {
public:
    explicit ControlApiTotals(HttpClient& http)
        : m_http(http)
    {
    }

    QCoro::Task<std::optional<TrafficTotals>> readTotals() override;

private:
    HttpClient& m_http;
};
