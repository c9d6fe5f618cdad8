#pragma once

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

// Whether traffic really passes through the tunnel (tunnelAlive); any failure answers false.
class LivenessProbe {
public:
    virtual ~LivenessProbe() = default;
    virtual QCoro::Task<bool> tunnelAlive() = 0;
};
