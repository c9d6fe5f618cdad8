/*
 * Plays the engine's four platform pieces for tests. Each operation writes its event to the shared
 * journal when it is called and, where it takes time, another when it ends, so the order shows
 * which operations overlapped. Delays are slept on the test's clock, and a delay of zero does not
 * suspend at all. FakePlatform builds the pieces and hands over their ownership while keeping
 * plain pointers for the test.
 */
#include "fake_platform.h"

FakeSystemProxy::FakeSystemProxy(Clock& clock, PlatformJournal& journal)
    : m_clock(clock)
    , m_journal(journal)
{
}

QCoro::Task<> FakeSystemProxy::switchTo(bool on)
{
    m_journal.events << (on ? QStringLiteral("proxy on") : QStringLiteral("proxy off"));
    ++inFlight;
    if (takes.count() > 0)
        co_await m_clock.sleep(takes);
    --inFlight;
    m_journal.events << QStringLiteral("proxy done");
}

// Polls every 10 ms of clock time, so it can end a little after the last switch: one that takes 25
// ms is noticed at 30.
QCoro::Task<> FakeSystemProxy::settled()
{
    while (inFlight > 0)
        co_await m_clock.sleep(std::chrono::milliseconds(10));
}

FakeTunnelAdapters::FakeTunnelAdapters(Clock& clock, PlatformJournal& journal)
    : m_clock(clock)
    , m_journal(journal)
{
}

QCoro::Task<> FakeTunnelAdapters::removeStale(bool includeActive)
{
    m_journal.events << (includeActive ? QStringLiteral("remove all") : QStringLiteral("remove stale"));
    if (takes.count() > 0)
        co_await m_clock.sleep(takes);
    // Done after the delay, so present() stays true while the removal runs. "removed" is written
    // even if the adapter stays up.
    if (includeActive && removalWorks)
        adapterUp = false;
    m_journal.events << QStringLiteral("removed");
}

bool FakeTunnelAdapters::present() const
{
    ++checks;
    return adapterUp;
}

FakeCoreProcesses::FakeCoreProcesses(Clock& clock, PlatformJournal& journal)
    : m_clock(clock)
    , m_journal(journal)
{
}

// "start" is journalled even when the start throws, but configPaths and cores grow only on success
// and so share their indexes. Process ids run from 2000 in order of starting.
QCoro::Task<std::shared_ptr<ChildProcess>> FakeCoreProcesses::start(QString configPath, ChildOutput output)
{
    m_journal.events << QStringLiteral("start");
    if (startThrows)
        throw ProcessStartError("tarn-core: not permitted");
    configPaths << configPath;
    auto core
        = std::make_shared<FakeChildProcess>(ProcessSpec {}, std::move(output), 2000 + qint64(cores.size()));
    cores.push_back(core);
    if (onStart)
        onStart(*core);
    co_return core;
}

QCoro::Task<> FakeCoreProcesses::stop(std::shared_ptr<ChildProcess> core)
{
    m_journal.events << QStringLiteral("stop");
    if (stopTakes.count() > 0)
        co_await m_clock.sleep(stopTakes);
    // The core keeps running through the delay above, and "stopped" follows even if it ignores the
    // request.
    core->terminate();
    m_journal.events << QStringLiteral("stopped");
}

QCoro::Task<> FakeCoreProcesses::stopOrphans()
{
    m_journal.events << QStringLiteral("orphans");
    if (orphansTake.count() > 0)
        co_await m_clock.sleep(orphansTake);
    m_journal.events << QStringLiteral("orphans done");
}

FakeTrafficGuard::FakeTrafficGuard(Clock& clock, PlatformJournal& journal)
    : m_clock(clock)
    , m_journal(journal)
{
}

QCoro::Task<> FakeTrafficGuard::hold()
{
    m_journal.events << QStringLiteral("hold");
    // A hold takes effect only if nothing has come after it: it takes turn 1 and sleeps, lift()
    // makes the turn 2, and on waking 1 != 2, so held stays false. A second hold replaces a slow
    // first one in the same way.
    const int turn = ++m_turn;
    if (holdTakes.count() > 0)
        co_await m_clock.sleep(holdTakes);
    if (turn != m_turn)
        co_return;
    held = true;
    m_journal.events << QStringLiteral("held");
}

void FakeTrafficGuard::lift()
{
    ++m_turn;
    held = false;
    m_journal.events << QStringLiteral("lift");
}

FakePlatform::FakePlatform(Clock& clock, PlatformJournal& journal)
    : m_proxy(std::make_unique<FakeSystemProxy>(clock, journal))
    , m_adapters(std::make_unique<FakeTunnelAdapters>(clock, journal))
    , m_cores(std::make_unique<FakeCoreProcesses>(clock, journal))
    , m_guard(std::make_unique<FakeTrafficGuard>(clock, journal))
{
    proxy = m_proxy.get();
    adapters = m_adapters.get();
    cores = m_cores.get();
    guard = m_guard.get();
}

// Can be used once, as a second call would hand out null pointers. The plain pointers stay valid
// for as long as the new owner keeps the objects.
DesktopPlatform FakePlatform::take()
{
    return DesktopPlatform { .proxy = std::move(m_proxy),
        .adapters = std::move(m_adapters),
        .cores = std::move(m_cores),
        .guard = std::move(m_guard) };
}
