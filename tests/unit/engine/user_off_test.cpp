#include "desktop_vpn_fixture.h"
#include "engine/stats_poll.h"
#include "engine_fakes.h"

#include <functional>

class UserOffTest;

// A moment of the heal ladder, with the tool latencies that open it wide enough to hit.
struct OffMoment {
    const char* id; // the case's name in the test's name
    const char* name;
    std::chrono::milliseconds regTakes;
    std::chrono::milliseconds taskkillTakes;
    // Asked every 100 ms after the connect; may steer the fakes on the way there.
    std::function<bool(UserOffTest&)> reached;
};

void PrintTo(const OffMoment& moment, std::ostream* out)
{
    *out << moment.name;
}

// The whole engine with its statistics poll and liveness probe wired in, on the manual
// clock, on a tunnel that does not pass traffic: the user's off, pressed at any moment of
// the heal ladder, stays off.
class UserOffTest : public DesktopVpnTest, public ::testing::WithParamInterface<OffMoment> {
public:
    using DesktopVpnTest::runner;

    UserOffTest()
    {
        vpn->setStatsPoll({ [this] { poll.start(); }, [this] { poll.stop(); } });
        runner.reply = [this](const ProcessCall& call) {
            FakeReply reply = replyTo(call);
            if (call.program == QLatin1String("reg"))
                reply.takes = regTakes;
            if (call.program == QLatin1String("taskkill"))
                reply.takes = taskkillTakes;
            return reply;
        };
        runner.onStart = [this](FakeChildProcess& core) {
            if (coresDieAtOnce)
                core.exit(1);
        };
        proxyServer = QStringLiteral("127.0.0.1:12434"); // the program's own proxy is set
        totals.fallback = TrafficTotals { 1000, 1000 };
        probe.takes = 2s;
        probe.alive = false;
    }

    // Moves the clock in small steps until the moment has come; false after ten minutes.
    bool advanceUntil(const std::function<bool()>& moment)
    {
        for (int step = 0; step < 6000; ++step) {
            if (moment())
                return true;
            clock.advance(100ms);
        }
        return moment();
    }
    bool logged(const QString& prefix) const { return count(debugLines(), prefix) > 0; }

    // The user presses off; two minutes later the machine must be as the off left it.
    void pressOffAndCheckItStays(const std::string& moment)
    {
        const std::size_t coresBefore = runner.children.size();
        // Counted before the call: what the off's own raises wake must not write either.
        const qsizetype linesBefore = debugLines().size();
        TaskProbe<> off(vpn->disconnect());
        // A pause that no longer matters ends with the off, and with it the loop's hold.
        EXPECT_TRUE(reconnectLoopFree()) << moment;
        const std::size_t statusesAtOff = statuses.size();
        clock.advance(120s);

        EXPECT_TRUE(off.done()) << moment;
        EXPECT_EQ(values.status.value().toStdString(), "DISCONNECTED") << moment;
        QStringList otherStatuses(statuses.begin() + qsizetype(statusesAtOff), statuses.end());
        otherStatuses.removeAll(status::kDisconnected);
        EXPECT_EQ(otherStatuses.join(QLatin1Char(' ')).toStdString(), "")
            << moment << ": published after the off";
        EXPECT_EQ(runner.runningChildren(), 0) << moment << ": a core (and its adapter) is up";
        EXPECT_EQ(runner.children.size(), coresBefore) << moment << ": a core was started after the off";
        EXPECT_EQ(lastProxyEnableWrite().toStdString(), "0") << moment << ": the last ProxyEnable write";
        EXPECT_EQ(values.speed.value(), zeroSpeed()) << moment;
        EXPECT_FALSE(poll.isRunning()) << moment;
        EXPECT_FALSE(poll.healRunning()) << moment;
        QStringList linesSinceOff = debugLines().mid(linesBefore);
        linesSinceOff.removeIf(
            [](const QString& line) { return line.startsWith(QStringLiteral("loop-free?")); });
        EXPECT_EQ(linesSinceOff.join(QStringLiteral(" | ")).toStdString(), "")
            << moment << ": work went on after the off";
        EXPECT_TRUE(reconnectLoopFree()) << moment;
    }

    ScriptedTotals totals { clock };
    ScriptedProbe probe { clock };
    StatsPoll poll { clock, totals, probe, *vpn, values };
    std::chrono::milliseconds regTakes { 0 };
    std::chrono::milliseconds taskkillTakes { 0 };
    bool coresDieAtOnce = false;
};

TEST_P(UserOffTest, OffStaysOff)
{
    const OffMoment& moment = GetParam();
    regTakes = moment.regTakes;
    taskkillTakes = moment.taskkillTakes;
    TaskProbe<> connect(vpn->connect(links));
    ASSERT_TRUE(advanceUntil([&] { return connect.done(); }));
    ASSERT_EQ(values.status.value(), status::kConnected);
    ASSERT_TRUE(advanceUntil([&] { return moment.reached(*this); })) << moment.name << " never came";
    pressOffAndCheckItStays(moment.name);
}

INSTANTIATE_TEST_SUITE_P(Moments, UserOffTest,
    ::testing::Values(OffMoment { "FourthDeadProbe", "the fourth dead probe", 0ms, 0ms,
                          [](UserOffTest& t) { return t.probe.probes == 4 && t.probe.inFlight == 1; } },
        OffMoment { "ProxyWithdrawal", "the health check's proxy withdrawal", 2s, 0ms,
            [](UserOffTest& t) {
                return t.poll.counters().proxySuspended && !t.logged(QStringLiteral("health=DEAD fail=3"));
            } },
        OffMoment { "HealStop", "the heal pass's stop", 0ms, 1500ms,
            [](UserOffTest& t) { return t.logged(QStringLiteral("heal=NEXT_NODE")); } },
        OffMoment { "HealPause", "the heal pass's 800 ms", 0ms, 0ms,
            [](UserOffTest& t) { return t.logged(QStringLiteral("heal=NEXT_NODE")); } },
        OffMoment { "LiveProbeWhileSuspended", "a live probe while the proxy is suspended", 300ms, 0ms,
            [](UserOffTest& t) {
                // The core still answers while it is being killed.
                t.probe.alive = t.logged(QStringLiteral("health=DEAD fail=3"));
                return t.probe.alive && t.probe.inFlight == 1;
            } },
        OffMoment { "ReconnectConnect", "a connect of the reconnect loop", 0ms, 0ms,
            [](UserOffTest& t) {
                t.coresDieAtOnce = t.logged(QStringLiteral("heal=NEXT_NODE"));
                return t.coresDieAtOnce && t.runner.children.size() >= 2;
            } },
        OffMoment { "ReconnectPause", "a reconnect pause", 0ms, 0ms,
            [](UserOffTest& t) {
                t.coresDieAtOnce = t.logged(QStringLiteral("heal=NEXT_NODE"));
                return t.logged(QStringLiteral("heal=RETRY"));
            } },
        OffMoment { "ReviveWait", "a revive's 3 s wait", 0ms, 0ms,
            [](UserOffTest& t) {
                if (!t.logged(QStringLiteral("core=EXIT")))
                    t.runner.lastChild()->exit(3);
                return t.logged(QStringLiteral("core=REVIVE попытка 1"));
            } }),
    [](const ::testing::TestParamInfo<OffMoment>& info) { return std::string(info.param.id); });
