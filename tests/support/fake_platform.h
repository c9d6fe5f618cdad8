#pragma once

#include "core/clock.h"
#include "engine/desktop_platform.h"
#include "fake_process_runner.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// The engine's platform pieces as interfaces only, for engine tests that hold on every
// system: each call is written to one shared journal in the order the engine makes it, and
// each piece can be slow (on the clock) or misbehave as a real system does.
struct PlatformJournal {
    // "proxy on", "proxy off", "proxy done", "orphans", "orphans done", "remove stale",
    // "remove all", "removed", "start", "stop", "stopped", "hold", "held", "lift"
    QStringList events;
    QStringList take() { return std::exchange(events, {}); }
};

class FakeSystemProxy final : public SystemProxy {
public:
    FakeSystemProxy(Clock& clock, PlatformJournal& journal);
    QCoro::Task<> switchTo(bool on) override;
    QCoro::Task<> settled() override;
    void close() override { } // its switches queue for nothing: none waits to be released

    std::chrono::milliseconds takes { 0 };
    int inFlight = 0;

private:
    Clock& m_clock;
    PlatformJournal& m_journal;
};

class FakeTunnelAdapters final : public TunnelAdapters {
public:
    FakeTunnelAdapters(Clock& clock, PlatformJournal& journal);
    QCoro::Task<> removeStale(bool includeActive) override;
    bool present() const override;

    bool adapterUp = false;
    bool removalWorks = true; // a forced removal takes the adapter down
    std::chrono::milliseconds takes { 0 };
    mutable int checks = 0;

private:
    Clock& m_clock;
    PlatformJournal& m_journal;
};

// Starts FakeChildProcess cores; a start can throw as a missing or refused program does.
class FakeCoreProcesses final : public CoreProcesses {
public:
    FakeCoreProcesses(Clock& clock, PlatformJournal& journal);
    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString configPath, ChildOutput output) override;
    QCoro::Task<> stop(std::shared_ptr<ChildProcess> core) override;
    QCoro::Task<> stopOrphans() override;

    bool startThrows = false;
    // Called with each started core before start() completes; may end it at once.
    std::function<void(FakeChildProcess&)> onStart;
    std::chrono::milliseconds stopTakes { 0 };
    std::chrono::milliseconds orphansTake { 0 };
    std::vector<std::shared_ptr<FakeChildProcess>> cores;
    QStringList configPaths;

private:
    Clock& m_clock;
    PlatformJournal& m_journal;
};

// A guard that only records; its hold can take time on the clock, as starting a helper does.
class FakeTrafficGuard final : public TrafficGuard {
public:
    FakeTrafficGuard(Clock& clock, PlatformJournal& journal);
    QCoro::Task<> hold() override;
    void lift() override;

    bool held = false;
    std::chrono::milliseconds holdTakes { 0 };

private:
    int m_turn = 0; // raised by every hold and lift: a lift during a slow hold ends it
    Clock& m_clock;
    PlatformJournal& m_journal;
};

// The four, and the platform that hands them to the engine (which then owns them).
struct FakePlatform {
    FakePlatform(Clock& clock, PlatformJournal& journal);
    DesktopPlatform take();

    FakeSystemProxy* proxy;
    FakeTunnelAdapters* adapters;
    FakeCoreProcesses* cores;
    FakeTrafficGuard* guard;

private:
    std::unique_ptr<FakeSystemProxy> m_proxy;
    std::unique_ptr<FakeTunnelAdapters> m_adapters;
    std::unique_ptr<FakeCoreProcesses> m_cores;
    std::unique_ptr<FakeTrafficGuard> m_guard;
};
