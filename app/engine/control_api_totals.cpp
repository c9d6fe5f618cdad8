#include "engine/control_api_totals.h"

#include "engine/control_api_request.h"
#include "engine/health_constants.h"

QCoro::Task<std::optional<TrafficTotals>> ControlApiTotals::readTotals()
{
    HttpRequest request = controlApiRequest(health::kConnectionsUrl, m_secret(), health::kPollBodyCap);
    const HttpResult result = co_await m_http.get(std::move(request));
    if (!result.ok() || result.response().status != 200)
        co_return std::nullopt;
    co_return parseConnectionsAnswer(result.response().body);
}
