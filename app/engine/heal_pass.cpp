#include "engine/heal_pass.h"

#include "core/failure_text.h"
#include "core/spawn.h"
#include "engine/health_constants.h"

#include <algorithm>

HealPass::HealPass(Clock& clock, TunnelControl& engine, ConnectionValues& values)
    : m_clock(clock)
    , m_engine(engine)
    , m_values(values)
{
}

bool HealPass::mayStart(bool spacingWaived) const
{
    return !m_running
        && (spacingWaived || !m_lastStartedAt || m_clock.now() - *m_lastStartedAt >= health::kHealSpacing);
}

void HealPass::start(qint64 failCount)
{
    m_lastStartedAt = m_clock.now();
    m_running = true;
    m_engine.dbg(QStringLiteral("heal=START fail=%1").arg(failCount));
    spawn(run(m_engine.generation()));
}

QCoro::Task<> HealPass::run(quint64 generation)
{
    try {
        if (roundDone())
            co_await giveUp(generation);
        else
            co_await restartOnNextNode(generation);
    } catch (...) {
        m_engine.dbg(QStringLiteral("heal=FAIL ") + failureText());
        if (m_engine.generation() == generation)
            m_engine.liftTraffic();
    }
    m_running = false;
}

QCoro::Task<> HealPass::restartOnNextNode(quint64 generation)
{
    const QString source = m_engine.connectSource();
    HealCounters& counters = m_engine.healCounters();
    ++counters.healCount;
    ++counters.unansweredPasses;
    alternateBypass(counters);
    ++counters.nodeShift;
    m_engine.dbg(QStringLiteral("heal=NEXT_NODE shift=%1").arg(counters.nodeShift));

    co_await m_engine.holdTraffic();
    if (m_engine.generation() != generation)
        co_return;
    co_await m_engine.stopCore();
    // The user's off (or on) during the stop or the pause decides: no reconnect behind it.
    const bool current = co_await m_engine.pauseWithin(generation, health::kHealRestartPause);
    if (!current)
        co_return;

    if (!source.isEmpty()) {
        const bool canReconnect = co_await m_engine.canReconnect();
        if (m_engine.generation() != generation)
            co_return;
        if (canReconnect) {
            co_await m_engine.reconnectWithRetry(health::kHealTag);
            co_return;
        }
    }
    m_engine.liftTraffic();
    m_values.status.set(status::kDisconnected);
    m_engine.dbg(QStringLiteral("heal=NO_SUB (ядро погашено, сеть возвращена)"));
}

bool HealPass::roundDone() const
{
    const qint64 round = health::kPassesPerNode * std::max<qint64>(1, m_engine.nodeCount());
    return m_engine.healCounters().unansweredPasses >= round;
}

// Restarting once more would only repeat what has failed already: the network itself is the
// likelier fault, and the user's ordinary traffic must not wait behind a dead tunnel.
QCoro::Task<> HealPass::giveUp(quint64 generation)
{
    HealCounters& counters = m_engine.healCounters();
    m_engine.dbg(QStringLiteral("heal=GIVEUP проходов без ответа: %1 (ядро погашено, сеть возвращена)")
                     .arg(counters.unansweredPasses));
    // As the user's off would leave them: the next on starts the ladder afresh.
    counters.healBypass = false;
    counters.healCount = 0;
    counters.reviveCount = 0;
    counters.unansweredPasses = 0;
    co_await m_engine.stopCore();
    if (m_engine.generation() != generation)
        co_return;
    m_values.status.set(status::kDisconnected);
    m_values.nothingAnswered.set(m_values.nothingAnswered.value() + 1);
}

// With the user's toggle off the passes run: plain restart, bypass on, bypass off, on, off…
// With it on the bypass is already applied, and the passes only move to the next server.
void HealPass::alternateBypass(HealCounters& counters)
{
    if (counters.healCount >= 2 && !counters.healBypass && !m_values.bypassOn.value()) {
        counters.healBypass = true;
        m_engine.dbg(QStringLiteral("heal=BYPASS_ON (простой перезапуск не помог, пробую обход)"));
    } else if (counters.healCount >= 3 && counters.healBypass) {
        counters.healBypass = false;
        m_engine.dbg(QStringLiteral("heal=BYPASS_OFF (обход не помог, возвращаю как было)"));
    }
}
