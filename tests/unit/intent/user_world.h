#pragma once

#include "../engine/engine_fakes.h"
#include "../startup/desktop_fakes.h"
#include "fake_platform.h"
#include "fake_process_runner.h"
#include "home_neighbours.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "ui_fakes.h"

#include "engine/desktop_vpn.h"
#include "engine/stats_poll.h"
#include "model/connection_values.h"
#include "service/vpn_service.h"
#include "startup/desktop_tray.h"
#include "startup/session_end.h"
#include "ui/home_adapters.h"
#include "ui/home_controller.h"

#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

// One run() of a Windows tool as the engine made it, with when it returned to its caller.
struct ToolRun {
    QString program;
    QString verb; // the first argument
    Instant startedAt;
    std::optional<Instant> returnedAt;
    bool killed = false; // returned at its bound, unfinished
};

// The process runner the engine gets: the in-memory one, with every tool run timed, so a
// check can tell a run that never returned or outlived its bound.
class TimedRunner final : public ProcessRunner {
public:
    TimedRunner(Clock& clock, FakeProcessRunner& inner)
        : m_clock(clock)
        , m_inner(inner)
    {
    }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
        std::optional<std::chrono::milliseconds> limit, OnTimeout onTimeout) override;
    QCoro::Task<std::shared_ptr<ChildProcess>> start(ProcessSpec launch, ChildOutput output) override
    {
        return m_inner.start(std::move(launch), std::move(output));
    }

    std::vector<std::shared_ptr<ToolRun>> runs;

private:
    Clock& m_clock;
    FakeProcessRunner& m_inner;
};

// The whole program below its window, over fakes that misbehave as the machine does, on the
// manual clock: the real home controller, VPN service, engine, statistics poll, health check
// and heal ladder, the tray's quit and the session-end hold. The Windows tools answer from a
// small registry and act out taskkill; the probe and the core's totals are scripted.
class UserWorld {
public:
    UserWorld();
    ~UserWorld();
    UserWorld(const UserWorld&) = delete;
    UserWorld& operator=(const UserWorld&) = delete;

    // The machine's misbehaviour.
    std::map<QString, std::chrono::milliseconds> toolTakes; // by program
    std::map<QString, int> toolHangs; // by program: how many of its next runs hang
    int badStarts = 0; // the next core starts die at once
    bool adapterPresent = false; // an earlier core's adapter stays in the interface list
    void makeHealthy(); // every tool quick, nothing hangs from now on, the tunnel passes traffic

    // The user's surface.
    void pressPower() { controller->toggle(); }
    void pickServer(const QString& name);
    void flipRuDirect() { controller->setRuDirect(!controller->ruDirect()); }
    // The menu's kill switch, turned the way the user turns it.
    void flipKillSwitch();
    void importSubscription();
    void quitFromTray();
    // WM_QUERYENDSESSION and WM_ENDSESSION; a forced end sends only the second.
    void endSession(bool announced);

    // What the machine shows.
    QString status() const { return values.status.value(); }
    int liveCores() const { return runner.runningChildren(); }
    QString proxyEnable() const { return m_proxyEnable; } // the registry's ProxyEnable, "" never written
    bool trafficHeld() const { return guard->held; }
    bool killSwitchOn() const;
    QStringList debugLines() const;
    int coreStarts() const { return int(runner.children.size()); }
    // Runs of one tool whose first argument is the given one (or any, when empty).
    int runsOf(const QString& program, const QString& verb = {}) const;
    // Moves the clock in steps of 100 ms until the condition holds; false after `limit`.
    bool advanceUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // Tool runs that have not returned, or returned after their bound.
    QStringList toolRunsOutOfBounds() const;

    ManualClock clock;
    FakeProcessRunner runner { clock };
    TimedRunner timedRunner { clock, runner };
    QTemporaryDir dataDir;
    QTemporaryDir binDir;
    MemoryPreferences preferences;
    ConnectionValues values;
    // The traffic guard, journaling in place of the filtering engine's.
    PlatformJournal guardJournal;
    FakeTrafficGuard* guard = nullptr;
    FakeSubscriptions subscriptions { clock };
    std::unique_ptr<DesktopVpn> engine;
    ScriptedTotals totals { clock };
    ScriptedProbe probe { clock };
    std::unique_ptr<StatsPoll> poll;
    std::unique_ptr<VpnService> service;
    std::unique_ptr<ServiceVpnControl> vpnControl;
    HomeNeighbours neighbours { clock };
    std::unique_ptr<HomeController> controller;
    QStringList trayLog;
    FakeWindowService window { trayLog };
    FakeTrayIconService trayIcon { trayLog };
    std::unique_ptr<DesktopTray> tray;
    std::unique_ptr<SessionEnd> sessionEnd;

private:
    FakeReply replyTo(const ProcessCall& call);

    QString m_proxyEnable;
    QString m_proxyServer;
    int m_imports = 0;
};
