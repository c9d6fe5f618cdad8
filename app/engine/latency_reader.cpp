/*
 * Publishes the servers' latencies while the core is up and someone wants to see them. rearm()
 * keeps the timer in step with those two conditions; it and the timer call readIfDue(), which
 * spawns at most one reading at a time. A reading publishes what the core has, and if some server
 * lacks a result it asks for a test and reads again. start() and stop() raise the run number, and
 * a reading that wakes up under another number drops what it got.
 */
#include "engine/latency_reader.h"

#include "core/log_categories.h"
#include "core/spawn.h"
#include "engine/core_contract.h"
#include "engine/health_constants.h"

#include <algorithm>

namespace {

// "node-3" is the third link; anything else names no link.
QString linkOfTag(const QString& tag, const QStringList& links)
{
    const QLatin1String prefix(corecontract::kNodeTagPrefix);
    if (!tag.startsWith(prefix))
        return {};
    bool ok = false;
    const int number = tag.mid(prefix.size()).toInt(&ok);
    // With three links, "node-3" gives the last one, while "node-0", "node-4" and "node-x" give an
    // empty string, which publish() takes as no link.
    if (!ok || number < 1 || number > links.size())
        return {};
    return links.at(number - 1);
}

// A member of the group without a result: not tested yet, or its last test failed.
bool lacksAnAnswer(const ProxiesReading& reading)
{
    return std::any_of(reading.delayByTag.begin(), reading.delayByTag.end(),
        [](const auto& member) { return !member.second.has_value(); });
}

} // namespace

LatencyReader::LatencyReader(
    Clock& clock, LatencySource& source, ConnectionValues& values, std::function<QStringList()> nodeLinks)
    : m_clock(clock)
    , m_source(source)
    , m_values(values)
    , m_nodeLinks(std::move(nodeLinks))
    , m_wantedListener(values.latencyWanted.listen([this](bool) { rearm(); }))
{
}

LatencyReader::~LatencyReader()
{
    // The listener holds a bare pointer to this object, so it must not outlive it.
    m_values.latencyWanted.unlisten(m_wantedListener);
}

void LatencyReader::start()
{
    ++m_run;
    m_coreUp = true;
    // A reading of the previous run may still be waiting; it will see the new run number and leave
    // this flag alone.
    m_reading = false;
    // A new core has measured nothing yet: the first reading may come at once.
    m_lastReadAt.reset();
    // With the old timer in place rearm() would return early and skip the immediate reading.
    m_timer.reset();
    rearm();
}

void LatencyReader::stop()
{
    ++m_run;
    m_coreUp = false;
    m_reading = false;
    m_timer.reset();
    const Latencies& last = m_values.latency.value();
    if (last && last->live) {
        // The published snapshot is shared with its readers, so a copy is changed and published:
        // the figures stay but no longer count as live.
        auto old = std::make_shared<LatencySnapshot>(*last);
        old->live = false;
        m_values.latency.set(std::move(old));
    }
}

void LatencyReader::rearm()
{
    if (!m_coreUp || !m_values.latencyWanted.value()) {
        m_timer.reset();
        return;
    }
    if (m_timer)
        return;
    m_timer = m_clock.every(health::kLatencyPeriod, [this] { readIfDue(); });
    // The timer first fires after a full period, hence the direct call. The spacing still holds:
    // after a reading at 0 s, a screen closed and reopened at 4 s reads nothing now, and the new
    // timer reads at 14 s.
    readIfDue();
}

void LatencyReader::readIfDue()
{
    if (m_reading || (m_lastReadAt && m_clock.now() - *m_lastReadAt < health::kLatencyPeriod))
        return;
    m_lastReadAt = m_clock.now();
    m_reading = true;
    spawn(read(m_run));
}

QCoro::Task<> LatencyReader::read(quint64 run)
{
    const std::optional<ProxiesReading> reading = co_await m_source.readLatency();
    if (run != m_run)
        co_return;
    if (!reading) {
        m_reading = false;
        // Only the first failure in a row is logged; a successful reading arms the warning again.
        if (!std::exchange(m_failing, true))
            qCWarning(lcEngine) << "reading the core's latency tests failed; the last ones stay";
        co_return;
    }
    m_failing = false;
    publish(*reading);
    // The core tests on its own only at its start and once a minute while its group carries
    // traffic: a picker opened in between would show no figure for a server until then.
    if (lacksAnAnswer(*reading) && m_values.latencyWanted.value())
        co_await testNow(run);
    // Held until the test and second reading are over, so timer ticks in between start nothing.
    if (run == m_run)
        m_reading = false;
}

QCoro::Task<> LatencyReader::testNow(quint64 run)
{
    const LatencyTest test = co_await m_source.testLatency();
    if (run != m_run)
        co_return;
    if (test == LatencyTest::Failed) {
        if (!std::exchange(m_testFailing, true))
            qCWarning(lcEngine) << "asking the core to test its servers now failed; it tests them itself";
        co_return;
    }
    m_testFailing = false;
    if (test == LatencyTest::NothingNew)
        co_return;
    const std::optional<ProxiesReading> again = co_await m_source.readLatency();
    if (run == m_run && again)
        publish(*again);
}

// Builds a whole new snapshot, so servers absent from this reading drop out. Tags are matched by
// position against the links as they are now, and a member without a result keeps an entry with no
// delay.
void LatencyReader::publish(const ProxiesReading& reading)
{
    const QStringList links = m_nodeLinks();
    auto snapshot = std::make_shared<LatencySnapshot>();
    snapshot->live = true;
    const Instant now = m_clock.now();
    for (const auto& [tag, delay] : reading.delayByTag) {
        const QString link = linkOfTag(tag, links);
        if (!link.isEmpty())
            snapshot->byLink[link] = ServerLatency { delay, now };
    }
    snapshot->inUseLink = linkOfTag(reading.inUseTag, links);
    m_values.latency.set(std::move(snapshot));
}
