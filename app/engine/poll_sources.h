#pragma once

#include "engine/proxies_answer.h"
#include "engine/traffic_totals.h"

#include <QCoroTask>

#include <optional>

// Where the poll reads the core's byte totals: nothing when the request fails, times out,
// answers other than 200 or with a malformed body.
class TotalsSource {
public:
    virtual ~TotalsSource() = default;
    virtual QCoro::Task<std::optional<TrafficTotals>> readTotals() = 0;
};

// Where the latency reader gets the core's latency-test group: nothing when the request
// fails, times out, answers other than 200 or with a malformed body.
class LatencySource {
public:
    virtual ~LatencySource() = default;
    virtual QCoro::Task<std::optional<ProxiesReading>> readLatency() = 0;
};

// Whether traffic really passes through the tunnel (tunnelAlive); any failure answers false.
class LivenessProbe {
public:
    virtual ~LivenessProbe() = default;
    virtual QCoro::Task<bool> tunnelAlive() = 0;
};
