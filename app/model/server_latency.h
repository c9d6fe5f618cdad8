#pragma once

#include "core/clock.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

// What the core's latency-test group last measured of one server.
struct ServerLatency {
    std::optional<qint64> delayMs; // nothing: the server did not answer the test
    Instant readAt; // when the program read it (the core tests every minute while it runs)

    bool operator==(const ServerLatency&) const = default;
};

// The core's measurements of the servers of the running connection, by share link, and the
// server its group sends the traffic through now. Kept after the core stops, marked old.
struct LatencySnapshot {
    std::map<QString, ServerLatency> byLink;
    QString inUseLink; // empty when the core did not say
    bool live = false; // read from the core that runs now

    bool operator==(const LatencySnapshot&) const = default;
};

// Held by pointer so that every new reading notifies; empty before the first one.
using Latencies = std::shared_ptr<const LatencySnapshot>;
