// Paths on which the program used to undo what the user did or leave a state that lies, one
// row each, reproduced through the user's surface (the home controller, the tray, the service
// the command line uses) with the machine misbehaving as it does.
#include "captured_warnings.h"
#include "fake_http_client.h"
#include "task_probe.h"
#include "user_world.h"

#include "core/spawn.h"
#include "startup/app_context.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A clock the composition root owns that is the test's manual clock.
class ClockOf final : public Clock {
public:
    explicit ClockOf(Clock& clock)
        : m_clock(clock)
    {
    }
    Instant now() const override { return m_clock.now(); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { return m_clock.sleep(duration); }
    std::unique_ptr<PeriodicTimer> every(
        std::chrono::milliseconds period, std::function<void()> tick) override
    {
        return m_clock.every(period, std::move(tick));
    }

private:
    Clock& m_clock;
};

// Likewise the machine's processes, which outlive the program that started them.
class RunnerOf final : public ProcessRunner {
public:
    explicit RunnerOf(ProcessRunner& runner)
        : m_runner(runner)
    {
    }
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
        std::optional<std::chrono::milliseconds> limit, OnTimeout onTimeout) override
    {
        return m_runner.run(std::move(program), std::move(arguments), limit, onTimeout);
    }
    QCoro::Task<std::shared_ptr<ChildProcess>> start(ProcessSpec launch, ChildOutput output) override
    {
        return m_runner.start(std::move(launch), std::move(output));
    }

private:
    ProcessRunner& m_runner;
};

struct FaultRow {
    const char* id;
    std::function<void(UserWorld&)> reproduce;
};

void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.id;
}

bool logged(const UserWorld& world, const QString& prefix)
{
    const QStringList lines = world.debugLines();
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
}

void connectAndWait(UserWorld& world)
{
    world.pressPower();
    ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kConnected; }, 30s));
}

// The machine as the user left it on.
void expectOn(const UserWorld& world)
{
    EXPECT_EQ(world.status(), status::kConnected);
    EXPECT_EQ(world.liveCores(), 1);
    EXPECT_TRUE(world.poll->isRunning());
    EXPECT_EQ(world.proxyEnable(), "1");
}

// The machine as the user left it off.
void expectOff(const UserWorld& world)
{
    EXPECT_EQ(world.status(), status::kDisconnected);
    EXPECT_EQ(world.liveCores(), 0);
    EXPECT_FALSE(world.poll->isRunning());
    EXPECT_NE(world.proxyEnable(), "1");
}

// The composition root over fakes, destroyed while a health verdict waits for a proxy switch,
// a heal pass stops the core and a reg run hangs: nothing may resume into a piece already gone
// (the address sanitizer's build tells).
void tearDownInFlight()
{
    ManualClock clock; // the machine's time and processes go on after the program
    FakeProcessRunner machine(clock);
    QTemporaryDir dataDir;
    ScriptedProbe* probe = nullptr;
    bool regHangs = false;
    machine.reply = [&](const ProcessCall& call) {
        FakeReply reply;
        if (call.program == QLatin1String("reg")) {
            reply.standardOutput = "ProxyServer    REG_SZ    127.0.0.1:12434";
            reply.hang = regHangs;
        }
        return reply;
    };
    {
        auto context = std::make_unique<AppContext>();
        context->clock = std::make_unique<ClockOf>(clock);
        context->preferences = std::make_unique<MemoryPreferences>();
        context->http = std::make_unique<FakeHttpClient>(clock);
        context->subStore = std::make_unique<SubStore>(*context->preferences, *context->http, clock);
        context->processes = std::make_unique<RunnerOf>(machine);
        context->desktopVpn = std::make_unique<DesktopVpn>(DesktopVpnDeps {
            .clock = clock,
            .preferences = *context->preferences,
            .values = context->connection,
            .config = CoreConfigFunctions {
                .build = [](const QStringList&, bool, qint64, bool, const std::string&) { return std::string("{}"); },
                .useLocalRuleSets = [](const std::string& config) { return config; },
                .applyBypass = [](const std::string& config, bool) { return config; },
            },
            .linksToConnect = [] { return QStringList { "vless://a" }; },
            .appSupportDir = [&] { return dataDir.path(); },
            .platform = windowsToolsPlatform(clock, *context->processes, dataDir.path(), [] { return QStringList(); }),
        });
        context->coreTotals = std::make_unique<ScriptedTotals>(clock);
        auto scriptedProbe = std::make_unique<ScriptedProbe>(clock);
        probe = scriptedProbe.get();
        context->tunnelProbe = std::move(scriptedProbe);
        context->statsPoll = std::make_unique<StatsPoll>(
            clock, *context->coreTotals, *context->tunnelProbe, *context->desktopVpn, context->connection);
        context->desktopVpn->setStatsPoll({ [poll = context->statsPoll.get()] { poll->start(); },
            [poll = context->statsPoll.get()] { poll->stop(); } });
        context->vpn = std::make_unique<VpnService>(
            context->connection, *context->desktopVpn, [] { return QStringList { "vless://a" }; });

        TaskProbe<> connect(context->vpn->connect());
        clock.advance(5s);
        ASSERT_EQ(context->connection.status.value(), status::kConnected);
        clock.advance(1s); // the switch-on has landed
        regHangs = true;
        probe->alive = false;
        probe->takes = 1s;
        // Third dead probe: the verdict takes the proxy away and waits behind the hung switch.
        spawn(context->desktopVpn->setSystemProxy(true));
        clock.advance(21s);
        ASSERT_TRUE(context->statsPoll->healRunning());
        // Destroyed with all of it in flight.
    }
    clock.advance(std::chrono::minutes(1)); // the hung tool is killed at its limit
    machine.releaseHung();
}

// A restore that never finishes: the first WM_ENDSESSION waits out the limit, the next top-level
// window's passes at once.
void waitForAHungRestore()
{
    ManualClock clock;
    const auto restored = OneShot::create(); // raised only once the test has looked
    SessionEnd sessionEnd(SessionEnd::Parts {
        .restoreNetwork = [restored]() -> QCoro::Task<bool> {
            co_await OneShot::wait(restored);
            co_return true;
        },
        .holdShutdown = [](const QString&) {},
        .releaseShutdown = [] {},
        .waitInPlace =
            [&](std::shared_ptr<OneShot> done, std::chrono::milliseconds limit) {
                const Instant until = clock.now() + limit;
                while (!done->isSet() && clock.now() < until)
                    clock.advance(10ms);
            },
        .limit = 25s,
    });
    const Instant start = clock.now();
    sessionEnd.coming();
    sessionEnd.happening();
    ASSERT_EQ(clock.now() - start, std::chrono::microseconds(25s)) << "the first end waits";
    const Instant second = clock.now();
    sessionEnd.happening();
    EXPECT_EQ(clock.now(), second) << "a restore that timed out is not waited for again";
    restored->set();
}

const FaultRow kFaults[] = {
    { "OffDuringARestartStaysOff",
        [](UserWorld& world) {
            world.toolTakes["taskkill"] = 600ms;
            connectAndWait(world);
            world.flipRuDirect(); // connected: the restart's stop begins
            world.clock.advance(100ms);
            ASSERT_EQ(world.status(), status::kConnected) << "the screen still says connected";
            world.pressPower();
            world.clock.advance(std::chrono::minutes(5));
            expectOff(world);
        } },
    { "AReconnectLoopEndsAtTheUsersConnect",
        [](UserWorld& world) {
            connectAndWait(world);
            world.badStarts = 3; // the revive's connect does not come up
            world.runner.lastChild()->exit(1);
            ASSERT_TRUE(
                world.advanceUntil([&] { return logged(world, "core=REVIVE=RETRY попытка 1"); }, 60s));
            // The user's press, timed so that the loop's 30 s pause would end during the
            // press's readiness wait.
            world.clock.advance(27s);
            ASSERT_EQ(world.status(), status::kDisconnected);
            const int startsBefore = world.coreStarts();
            world.pressPower();
            int mostCores = 0;
            for (int step = 0; step < 600; ++step) {
                world.clock.advance(100ms);
                mostCores = std::max(mostCores, world.liveCores());
            }
            EXPECT_EQ(world.coreStarts() - startsBefore, 1) << "one core for one press";
            EXPECT_EQ(mostCores, 1);
            expectOn(world);
        } },
    { "AHealAfterTheUsersConnectIsNotLeftConnecting",
        [](UserWorld& world) {
            connectAndWait(world);
            world.badStarts = 1000;
            world.runner.lastChild()->exit(1); // revived, and every attempt of the loop fails
            ASSERT_TRUE(world.advanceUntil(
                [&] { return logged(world, "core=REVIVE=RETRY попытка 10"); }, std::chrono::minutes(15)));
            world.badStarts = 0;
            world.clock.advance(1s);
            world.pressPower(); // during the loop's last pause
            ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kConnected; }, 10s));
            world.probe.alive = false; // the tunnel stops passing traffic: a heal follows
            ASSERT_TRUE(world.advanceUntil([&] { return logged(world, "heal=START"); }, 60s));
            world.probe.alive = true;
            world.clock.advance(std::chrono::minutes(5));
            expectOn(world);
        } },
    { "ASupersededConnectEndsOnlyItsOwnCore",
        [](UserWorld& world) {
            world.toolTakes["taskkill"] = 600ms;
            TaskProbe<> first(world.service->connect());
            world.clock.advance(2s); // its core is in the readiness wait
            ASSERT_EQ(world.coreStarts(), 1);
            TaskProbe<> second(world.service->connect());
            const Instant secondAt = world.clock.now();
            // The newer connect's own stop, settle and readiness wait: about 5 s.
            ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kConnected; }, 30s));
            EXPECT_LE(world.clock.now() - secondAt, std::chrono::microseconds(6s)) << "connected late";
            EXPECT_EQ(world.coreStarts(), 2) << "the newer connect's core was killed and started again";
            world.clock.advance(1min);
            expectOn(world);
        } },
    { "TeardownWithAVerdictAHealAndAProxySwitchInFlight", [](UserWorld&) { tearDownInFlight(); } },
    { "AConnectEndedDuringTheAdapterWaitStopsWaiting",
        [](UserWorld& world) {
            world.adapterPresent = true; // an earlier core's adapter stays
            world.pressPower();
            world.clock.advance(2s);
            ASSERT_EQ(world.status(), status::kConnecting);
            world.quitFromTray();
            world.clock.advance(100ms);
            const int removalsAtOff = world.runsOf("powershell");
            world.clock.advance(1min);
            EXPECT_EQ(world.runsOf("powershell"), removalsAtOff) << "no forced removal after the off";
            QFile coreLog(world.dataDir.filePath("singbox.log"));
            EXPECT_FALSE(coreLog.open(QIODevice::ReadOnly) && coreLog.readAll().contains("=== connect"))
                << "no connect header after the off";
            EXPECT_EQ(world.coreStarts(), 0);
            expectOff(world);
        } },
    { "AHungTaskkillDoesNotHoldTheOff",
        [](UserWorld& world) {
            const CapturedWarnings warnings;
            connectAndWait(world);
            world.toolHangs["taskkill"] = 1;
            world.pressPower();
            world.clock.advance(20s);
            EXPECT_EQ(world.status(), status::kDisconnected);
            EXPECT_FALSE(world.controller->busy()) << "the power button is free again";
            EXPECT_EQ(warnings.in("tarn.engine").filter("taskkill").size(), 1);
            EXPECT_EQ(world.toolRunsOutOfBounds(), QStringList {});
        } },
    { "AHungRegDoesNotBlockTheNextProxySwitch",
        [](UserWorld& world) {
            world.toolHangs["reg"] = 1; // the switch-on's first write hangs
            connectAndWait(world);
            world.pressPower();
            world.clock.advance(30s);
            EXPECT_GE(world.runsOf("reg", "query"), 1) << "the switch-off ran";
            EXPECT_EQ(world.proxyEnable(), "0");
            EXPECT_EQ(world.toolRunsOutOfBounds(), QStringList {});
        } },
    { "StartUpCleanUpEndsWithHungTools",
        [](UserWorld& world) {
            world.toolHangs["taskkill"] = 1;
            world.toolHangs["reg"] = 1;
            world.toolHangs["powershell"] = 1;
            TaskProbe<> cleanup(world.engine->cleanupStale());
            // taskkill 10 s, PowerShell 25 s, the reg query 10 s: the window waits no longer.
            world.clock.advance(45s);
            EXPECT_TRUE(cleanup.done());
        } },
    { "AForcedSessionEndRestoresTheNetwork",
        [](UserWorld& world) {
            connectAndWait(world);
            world.endSession(false); // WM_ENDSESSION(TRUE) alone
            EXPECT_EQ(world.status(), status::kDisconnected) << "restored before the handler returned";
            EXPECT_EQ(world.proxyEnable(), "0");
            EXPECT_EQ(world.liveCores(), 0);
        } },
    { "ARestoreThatTimedOutIsNotWaitedForAgain", [](UserWorld&) { waitForAHungRestore(); } },
};

class FaultTable : public ::testing::TestWithParam<FaultRow> { };

} // namespace

TEST_P(FaultTable, TheUsersLastActionDecides)
{
    UserWorld world;
    GetParam().reproduce(world);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(kFaults),
    [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.id); });
