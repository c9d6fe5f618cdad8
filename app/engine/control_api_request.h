#pragma once

#include "core/http_client.h"

#include <string>

// A GET of the core's control interface: directly (never through a proxy), limited to the
// poll's 2 seconds and to `maxBodyBytes`, with the running core's secret as a Bearer header.
HttpRequest controlApiRequest(const QString& url, const std::string& secret, qint64 maxBodyBytes);
