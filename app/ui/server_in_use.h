#pragma once

#include "model/server_latency.h"
#include "subscriptions/tarn_subscription.h"

#include <optional>

// The server the running core sends the traffic through, as its latest reading names it;
// nothing when the reading is old, says nothing, or names a server the subscription no longer
// offers.
std::optional<TarnServer> serverInUse(const Latencies& latencies, const std::optional<TarnSubscription>& sub);
