#include "engine/control_api_totals.h"

#include "engine/health_constants.h"

QCoro::Task<std::optional<TrafficTotals>> ControlApiTotals::readTotals()
{
    HttpRequest request;
    request.url = health::kConnectionsUrl;
    request.timeout = health::kPollLimit;
    request.maxBodyBytes = health::kPollBodyCap;
    request.headers.append({ QByteArrayLiteral("Authorization"),
        QByteArrayLiteral("Bearer ") + QByteArray::fromStdString(m_secret()) });
    const HttpResult result = co_await m_http.get(std::move(request));
    if (!result.ok() || result.response().status != 200)
        co_return std::nullopt;
    co_return parseConnectionsAnswer(result.response().body);
}
