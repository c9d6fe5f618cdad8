#pragma once

#include "core/http_client.h"
#include "engine/poll_sources.h"

#include <functional>
#include <string>

// Reads the byte totals from the core's control interface: GET /connections on 127.0.0.1:9192,
// directly (never through a proxy), with a limit of 2 seconds for the whole answer, and with
// the running core's control secret as "Authorization: Bearer <secret>".
class ControlApiTotals final : public TotalsSource {
public:
    // secret gives the secret of the core that runs now, asked afresh for every request.
    ControlApiTotals(HttpClient& http, std::function<std::string()> secret)
        : m_http(http)
        , m_secret(std::move(secret))
    {
    }

    QCoro::Task<std::optional<TrafficTotals>> readTotals() override;

private:
    HttpClient& m_http;
    std::function<std::string()> m_secret;
};
