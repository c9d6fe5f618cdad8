/*
 * Acts on one probe verdict at a time: a dead verdict can still be overruled by traffic, then
 * either the live or the dead branch moves the counters, publishes status and speed, and switches
 * the system proxy. Failure counts live in the poll's counters, while the healthy streak belongs
 * to the object. Switching the proxy suspends the branch, so both ask `current` right after it and
 * stop before touching anything else when the poll is gone. The dead branch ends by starting the
 * heal pass when one is due and allowed.
 */
#include "engine/health_check.h"

#include "engine/health_constants.h"

HealthCheck::HealthCheck(Clock& clock, TunnelControl& engine, ConnectionValues& values)
    : m_engine(engine)
    , m_values(values)
    , m_heal(clock, engine, values)
{
}

QCoro::Task<> HealthCheck::judge(bool probeAlive, PollCounters& poll, std::function<bool()> current)
{
    const bool alive = probeAlive || rescuedByTraffic(poll);
    // Must follow the rescue check: moved ahead of it, both samples would be equal and no traffic
    // could rescue a dead probe.
    poll.atProbe = poll.last;
    if (alive)
        co_await onAlive(poll, current);
    else
        co_await onDead(poll, current);
}

// A probe that timed out on a saturated link is no proof of death: plenty of bytes moved
// since the previous probe tick means the tunnel works. Never on the first probe tick.
bool HealthCheck::rescuedByTraffic(const PollCounters& poll)
{
    if (poll.atProbe.isZero())
        return false;
    const qint64 moved = bytesMovedSince(poll.atProbe, poll.last);
    if (moved < health::kBusyBytes)
        return false;
    m_engine.dbg(QStringLiteral("health=BUSY байт за интервал=%1 (проба не успела, туннель жив)").arg(moved));
    return true;
}

QCoro::Task<> HealthCheck::onAlive(PollCounters& poll, const std::function<bool()>& current)
{
    poll.failCount = 0;
    poll.woken = false;
    poll.spacingWaived = false;
    poll.failsSinceWake = 0;
    ++m_healthyStreak;
    // A verdict rescued by traffic lands here too, so it also counts as an answer for the heal
    // pass.
    m_engine.healCounters().unansweredPasses = 0;
    if (m_healthyStreak >= health::kStableStreak) {
        // The running core keeps its configuration; the cleared state applies at the next connect.
        HealCounters& counters = m_engine.healCounters();
        if (counters.healBypass) {
            counters.healBypass = false;
            m_engine.dbg(QStringLiteral("heal=BYPASS_OFF (туннель устойчив, обход снят)"));
        }
        counters.healCount = 0;
        counters.reviveCount = 0;
    }
    if (poll.proxySuspended) {
        // Cleared before the wait, so a tick that overlaps the switch does not ask for it again.
        poll.proxySuspended = false;
        co_await m_engine.setSystemProxy(true);
        if (!current())
            co_return;
    }
    m_values.awaitingProbe.set(false);
    m_values.status.set(status::kConnected);
    m_engine.dbg(QStringLiteral("health=OK down=%1 up=%2").arg(poll.last.down).arg(poll.last.up));
}

QCoro::Task<> HealthCheck::onDead(PollCounters& poll, const std::function<bool()>& current)
{
    ++poll.failCount;
    m_healthyStreak = 0;
    if (poll.failCount >= health::kFailsToLookDead) {
        m_values.speed.set(zeroSpeed());
        // Only a connected status is lowered; whatever else is shown stays.
        if (m_values.status.value() == status::kConnected)
            m_values.status.set(status::kConnecting);
    }
    if (poll.failCount >= health::kFailsToDropProxy && m_engine.proxyWanted() && !poll.proxySuspended) {
        poll.proxySuspended = true;
        co_await m_engine.setSystemProxy(false);
        if (!current())
            co_return;
    }
    m_engine.dbg(QStringLiteral("health=DEAD fail=%1").arg(poll.failCount));
    if (poll.woken)
        ++poll.failsSinceWake;
    // After a wake with failCount at 0, two dead probes give failCount 2, below 4, but
    // failsSinceWake 2, which is enough. The condition stays true on further dead probes, so a
    // start refused by mayStart is tried again at the next one.
    const bool due = poll.failCount >= health::kFailsToHeal
        || (poll.woken && poll.failsSinceWake >= health::kFailsToHealAfterWake);
    if (due && m_heal.mayStart(poll.spacingWaived))
        m_heal.start(poll.failCount);
}
