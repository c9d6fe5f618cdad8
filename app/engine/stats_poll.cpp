/*
 * Samples the core's byte totals on a timer, publishes the speed and passes liveness verdicts to
 * HealthCheck. Verdicts come from every few ticks and, through wake, from system events; both
 * paths share m_counters. A coroutine may be suspended while start or stop runs, so tick and
 * probeNow copy m_run first and compare it after each wait before touching anything.
 */
#include "engine/stats_poll.h"

#include "core/spawn.h"
#include "engine/health_constants.h"

StatsPoll::StatsPoll(
    Clock& clock, TotalsSource& totals, LivenessProbe& probe, TunnelControl& engine, ConnectionValues& values)
    : m_clock(clock)
    , m_totals(totals)
    , m_probe(probe)
    , m_engine(engine)
    , m_values(values)
    , m_health(clock, engine, values)
{
}

void StatsPoll::start()
{
    m_timer.reset();
    ++m_run;
    m_counters = PollCounters {};
    m_timer = m_clock.every(health::kPollPeriod, [this] { spawn(tick()); });
}

void StatsPoll::stop()
{
    m_timer.reset();
    ++m_run;
}

QCoro::Task<> StatsPoll::tick()
{
    const quint64 run = m_run;
    const std::optional<TrafficTotals> totals = co_await m_totals.readTotals();
    if (!isCurrent(run))
        co_return;
    if (totals)
        record(*totals);

    // Counted even when the totals could not be read, so a failed read does not put off the probe.
    // With five ticks per probe, tick 10 probes (10 % 5 is 0) and tick 11 ends here.
    ++m_counters.tickCount;
    if (m_counters.tickCount % health::kTicksPerProbe != 0 || !m_engine.coreRunning() || m_asleep)
        co_return;
    const bool alive = co_await m_probe.tunnelAlive();
    // A verdict from before a sleep says nothing of the network after it.
    if (!isCurrent(run) || m_asleep)
        co_return;
    auto current = [this, run] { return isCurrent(run); };
    co_await m_health.judge(alive, m_counters, std::move(current));
}

void StatsPoll::onSystemEvent(SystemEvent event)
{
    switch (event) {
    case SystemEvent::Suspending:
        m_asleep = true;
        return;
    case SystemEvent::Resumed:
        m_asleep = false;
        wake(true);
        return;
    case SystemEvent::NetworkChanged:
        if (!m_asleep)
            wake(false);
        return;
    }
}

void StatsPoll::wake(bool resumed)
{
    if (!isRunning() || !m_engine.coreRunning())
        return;
    m_counters.woken = true;
    // Dead probes from before the wake do not count towards the heal that follows it.
    m_counters.failsSinceWake = 0;
    // Once a resume has set the waiver, a network change after it must not take it away.
    m_counters.spacingWaived = m_counters.spacingWaived || resumed;
    m_engine.dbg(
        resumed ? QStringLiteral("health=WAKE reason=resume") : QStringLiteral("health=WAKE reason=network"));
    spawn(probeNow());
}

QCoro::Task<> StatsPoll::probeNow()
{
    const quint64 run = m_run;
    const bool alive = co_await m_probe.tunnelAlive();
    if (!isCurrent(run) || m_asleep)
        co_return;
    auto current = [this, run] { return isCurrent(run); };
    co_await m_health.judge(alive, m_counters, std::move(current));
}

// The first sample after a start only records; speed changes from the second on.
void StatsPoll::record(TrafficTotals totals)
{
    if (!m_counters.last.isZero()) {
        // A tunnel that looks dead shows zero, whatever the totals say.
        if (m_counters.failCount >= health::kFailsToLookDead)
            m_values.speed.set(zeroSpeed());
        else
            m_values.speed.set(std::make_shared<const SpeedPair>(speedBetween(m_counters.last, totals)));
    }
    // With down totals of 0, 500 and 800, the first two samples only record, as the stored one was
    // zero; the third publishes 300 bytes per second.
    m_counters.last = totals;
}
