#pragma once

#include "core/clock.h"
#include "engine/tunnel_control.h"
#include "model/connection_values.h"

#include <optional>

// The heal pass: restarts a dead tunnel on the next server, switching the TLS-fragment bypass
// on and off on the way, or gives up and leaves the network restored: when there is nothing
// to reconnect to, or when it has restarted twice per server without one live probe. One pass
// at a time; the health check starts it at most once per 90 seconds.
class HealPass {
public:
    HealPass(Clock& clock, TunnelControl& engine, ConnectionValues& values);
    HealPass(const HealPass&) = delete;
    HealPass& operator=(const HealPass&) = delete;

    // healRunning: true from start() until the pass, its whole reconnect loop included, ends.
    bool running() const { return m_running; }
    // No pass runs and none started within the last 90 seconds (or, waiving the spacing, none
    // runs).
    bool mayStart(bool spacingWaived = false) const;
    // Records the start (lastHealAt, healRunning, the START line) and runs the pass
    // detached; failCount only goes into the line. The pass belongs to the connect that is
    // current now: once a connect or disconnect supersedes it, it ends without reconnecting
    // or publishing anything.
    void start(qint64 failCount);

private:
    QCoro::Task<> run(quint64 generation);
    QCoro::Task<> restartOnNextNode(quint64 generation);
    // Every server has had its passes (kPassesPerNode each) since the last live probe.
    bool roundDone() const;
    QCoro::Task<> giveUp(quint64 generation);
    void alternateBypass(HealCounters& counters);

    Clock& m_clock;
    TunnelControl& m_engine;
    ConnectionValues& m_values;
    bool m_running = false;
    std::optional<Instant> m_lastStartedAt;
};
