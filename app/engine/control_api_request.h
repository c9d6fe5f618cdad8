#pragma once

#include "core/http_client.h"
#include "engine/health_constants.h"

#include <string>

// A GET of the core's control interface: directly (never through a proxy), limited to `limit`
// (the poll's 2 seconds unless said) and to `maxBodyBytes`, with the running core's secret as a
// Bearer header.
HttpRequest controlApiRequest(const QString& url, const std::string& secret, qint64 maxBodyBytes,
    std::chrono::milliseconds limit = health::kPollLimit);
