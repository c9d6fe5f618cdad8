#pragma once

#include "engine/heal_pass.h"
#include "engine/traffic_totals.h"
#include "engine/tunnel_control.h"
#include "model/connection_values.h"

#include <functional>

// The per-poll counters, reset whenever a poll starts.
struct PollCounters {
    TrafficTotals last; // lastDownTotal, lastUpTotal: zero means no sample yet
    TrafficTotals atProbe; // probeDownTotal, probeUpTotal: zero means no earlier probe tick
    qint64 failCount = 0; // probe ticks in a row that judged the tunnel dead
    qint64 tickCount = 0;
    bool proxySuspended = false; // the health check switched the system proxy off
    // A resume or a network change since the last live probe: the heal comes sooner, and after
    // a resume its first pass is not held back by the spacing.
    bool woken = false;
    bool spacingWaived = false;
    qint64 failsSinceWake = 0;
};

// Turns each probe tick's verdict into the health ladder: healthy, suspect (one dead probe),
// dead (two: speed 0, "CONNECTING"), dead without the proxy (three, if it was wanted),
// healing (four, at most one pass per 90 seconds). A live verdict returns to healthy at
// once; twelve in a row also clear the heal state. After a resume or a network change two
// dead probes start the heal, and after a resume the first pass comes whatever the spacing.
class HealthCheck {
public:
    HealthCheck(Clock& clock, TunnelControl& engine, ConnectionValues& values);

    // Steps after a probe answered. The poll's counters are read as they are at each step,
    // since overlapping ticks move them while this one waits. Once `current` answers false
    // (the poll that asked has stopped) the verdict has lost its tunnel: the remaining steps
    // are skipped.
    QCoro::Task<> judge(bool probeAlive, PollCounters& poll, std::function<bool()> current);

    bool healRunning() const { return m_heal.running(); }

private:
    bool rescuedByTraffic(const PollCounters& poll);
    QCoro::Task<> onAlive(PollCounters& poll, const std::function<bool()>& current);
    QCoro::Task<> onDead(PollCounters& poll, const std::function<bool()>& current);

    TunnelControl& m_engine;
    ConnectionValues& m_values;
    HealPass m_heal;
    qint64 m_healthyStreak = 0; // survives a poll restart
};
