#include "engine/control_api_latency.h"

#include "engine/control_api_request.h"
#include "engine/core_contract.h"
#include "engine/health_constants.h"

QCoro::Task<std::optional<ProxiesReading>> ControlApiLatency::readLatency()
{
    HttpRequest request = controlApiRequest(health::kProxiesUrl, m_secret(), health::kProxiesBodyCap);
    const HttpResult result = co_await m_http.get(std::move(request));
    if (!result.ok() || result.response().status != 200)
        co_return std::nullopt;
    co_return parseProxiesAnswer(result.response().body, corecontract::kProxyTag);
}

QCoro::Task<LatencyTest> ControlApiLatency::testLatency()
{
    HttpRequest request = controlApiRequest(
        health::kGroupTestUrl, m_secret(), health::kLatencyTestBodyCap, health::kLatencyTestLimit);
    const HttpResult result = co_await m_http.get(std::move(request));
    if (!result.ok()) {
        co_return result.failure() == HttpResult::Failure::TimedOut ? LatencyTest::StillTesting
                                                                    : LatencyTest::Failed;
    }
    if (result.response().status != 200)
        co_return LatencyTest::Failed;
    const std::optional<int> usable = parseGroupTestAnswer(result.response().body);
    if (!usable)
        co_return LatencyTest::Failed;
    co_return *usable > 0 ? LatencyTest::Measured : LatencyTest::NothingNew;
}
