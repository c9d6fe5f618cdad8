#include "engine/control_api_request.h"

#include "engine/health_constants.h"

HttpRequest controlApiRequest(const QString& url, const std::string& secret, qint64 maxBodyBytes)
{
    HttpRequest request;
    request.url = url;
    request.timeout = health::kPollLimit;
    request.maxBodyBytes = maxBodyBytes;
    request.headers.append({ QByteArrayLiteral("Authorization"),
        QByteArrayLiteral("Bearer ") + QByteArray::fromStdString(secret) });
    return request;
}
