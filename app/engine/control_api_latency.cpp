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
