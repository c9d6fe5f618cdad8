#pragma once

#include "core/clock.h"
#include "engine/health_check.h"
#include "engine/poll_sources.h"

#include <memory>

// What the system says of itself outside the poll's cadence.
enum class SystemEvent {
    Suspending, // the machine is about to sleep
    Resumed, // it woke up
    NetworkChanged, // the network's reachability changed
};

// The one-second statistics poll that runs while a core is up: reads the core's byte
// totals, publishes the speed, and every fifth tick probes the tunnel and feeds the verdict
// to the health check.
//
// Ticks are not serialised: a tick still waiting for its request or probe overlaps later
// ones, and each updates the counters when it reaches the step. A tick that is waiting when
// the poll stops (or restarts) drops its answer: the tunnel it measured is gone, and its
// verdict must not bring back a speed, a status or the proxy after the user's off.
class StatsPoll {
public:
    StatsPoll(Clock& clock, TotalsSource& totals, LivenessProbe& probe, TunnelControl& engine,
        ConnectionValues& values);
    StatsPoll(const StatsPoll&) = delete;
    StatsPoll& operator=(const StatsPoll&) = delete;

    // Cancels a running poll, resets the per-poll counters and starts the timer (statsTimer);
    // the first tick comes one period later.
    void start();
    // Cancels the timer; called by the supervisor whenever its core stops or exits.
    void stop();
    bool isRunning() const { return bool(m_timer); }

    // A resume or a network change probes a running tunnel at once instead of at its next
    // probe tick, and two dead probes from then on start the heal; after a resume the first
    // pass comes whatever the 90 s spacing says. From a suspend to the resume nothing is
    // probed and nothing heals: the network is gone by design.
    void onSystemEvent(SystemEvent event);
    bool asleep() const { return m_asleep; }

    const PollCounters& counters() const { return m_counters; }
    bool healRunning() const { return m_health.healRunning(); }

private:
    QCoro::Task<> tick();
    QCoro::Task<> probeNow();
    void wake(bool resumed);
    bool isCurrent(quint64 run) const { return run == m_run; }
    void record(TrafficTotals totals);

    Clock& m_clock;
    TotalsSource& m_totals;
    LivenessProbe& m_probe;
    TunnelControl& m_engine;
    ConnectionValues& m_values;
    HealthCheck m_health;
    PollCounters m_counters;
    std::unique_ptr<PeriodicTimer> m_timer;
    quint64 m_run = 0; // raised by every start and stop: a tick remembers the run it belongs to
    bool m_asleep = false;
};
