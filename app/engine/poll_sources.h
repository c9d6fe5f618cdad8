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

// How a request to test the group now ended.
enum class LatencyTest {
    Measured, // answered with at least one new result
    StillTesting, // the request's limit passed first; the core goes on and keeps what it measures
    NothingNew, // answered without a new result: every test failed, or its own check was running
    Failed, // refused (no group, a wrong secret), failed or malformed
};

// Where the latency reader gets the core's latency-test group: nothing when the request
// fails, times out, answers other than 200 or with a malformed body.
class LatencySource {
public:
    virtual ~LatencySource() = default;
    virtual QCoro::Task<std::optional<ProxiesReading>> readLatency() = 0;
    // Asks the core to test now the members of its group that have no fresh result (it tests
    // them on its own only at its start and then once a minute while the group carries
    // traffic). What came of it: see LatencyTest.
    virtual QCoro::Task<LatencyTest> testLatency() = 0;
};

// Whether traffic really passes through the tunnel (tunnelAlive); any failure answers false.
class LivenessProbe {
public:
    virtual ~LivenessProbe() = default;
    virtual QCoro::Task<bool> tunnelAlive() = 0;
};
