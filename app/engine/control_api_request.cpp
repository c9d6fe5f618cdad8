#include "engine/control_api_request.h"

HttpRequest controlApiRequest(
    const QString& url, const std::string& secret, qint64 maxBodyBytes, std::chrono::milliseconds limit)
{
    HttpRequest request;
    request.url = url;
    request.timeout = limit;
    request.maxBodyBytes = maxBodyBytes;
    request.headers.append({ QByteArrayLiteral("Authorization"),
        QByteArrayLiteral("Bearer ") + QByteArray::fromStdString(secret) });
    return request;
}
