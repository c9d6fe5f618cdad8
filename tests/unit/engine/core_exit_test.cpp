#include "desktop_vpn_fixture.h"

// A ready core that exits by itself: the watcher, the revive and its limits.
class CoreExitTest : public DesktopVpnTest {
protected:
    // Kills the recorded core from outside and returns the debug lines written since.
    QStringList killCoreFromOutside(int exitCode)
    {
        const int before = int(debugLines().size());
        const auto core = runner.children.back();
        EXPECT_TRUE(core->running());
        core->exit(exitCode);
        return debugLines().mid(before);
    }
};

TEST_F(CoreExitTest, AnExitIsLoggedAndRevivedThreeSecondsLater)
{
    connectReady();
    proxyServer = QStringLiteral("127.0.0.1:12434");
    pollStops = 0;
    const auto lines = killCoreFromOutside(-1073741510);
    EXPECT_EQ(lines,
        (QStringList {
            QStringLiteral("core=EXIT code=-1073741510"), QStringLiteral("core=REVIVE попытка 1") }));
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_FALSE(vpn->coreRunning());
    EXPECT_EQ(pollStops, 1);
    EXPECT_EQ(values.speed.value(), zeroSpeed());
    EXPECT_FALSE(vpn->proxyWanted());

    clock.advance(2999ms);
    EXPECT_EQ(runner.children.size(), 1u);
    clock.advance(1ms + 5s); // revive: connect, 400 ms, 4 s
    EXPECT_EQ(runner.children.size(), 2u);
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_EQ(debugLines().last(), QStringLiteral("core=REVIVE=DONE попытка 1"));
    EXPECT_EQ(vpn->healCounters().reviveCount, 1);
}

TEST_F(CoreExitTest, RevivesAreSpacedAndLimited)
{
    connectReady();
    killCoreFromOutside(1);
    clock.advance(10s); // revived at +3 s, ready at +7.4 s
    ASSERT_EQ(values.status.value(), status::kConnected);
    // Within 20 s of the revive's start: skipped.
    EXPECT_EQ(killCoreFromOutside(1),
        (QStringList {
            QStringLiteral("core=EXIT code=1"), QStringLiteral("core=REVIVE_SKIP (слишком часто)") }));
    clock.advance(60s);
    EXPECT_EQ(values.status.value(), status::kDisconnected);

    TaskProbe<> reconnect(vpn->connect(links)); // the user connects again; the count stays
    clock.advance(5s);
    for (int revive = 2; revive <= 3; ++revive) {
        EXPECT_EQ(killCoreFromOutside(1).last(), QStringLiteral("core=REVIVE попытка %1").arg(revive));
        clock.advance(30s);
        ASSERT_EQ(values.status.value(), status::kConnected);
    }
    EXPECT_EQ(killCoreFromOutside(1).last(), QStringLiteral("core=REVIVE_GIVEUP после 3 попыток"));
    clock.advance(60s);
    EXPECT_EQ(runner.runningChildren(), 0);
}

TEST_F(CoreExitTest, StoppedCoresNeverRevive)
{
    for (const bool byDisconnect : { true, false }) {
        SCOPED_TRACE(byDisconnect ? "disconnect" : "new connect");
        connectReady();
        const auto statusesBefore = statuses.size();
        TaskProbe<> stop(byDisconnect ? vpn->disconnect() : vpn->connect(links));
        clock.advance(30s);
        ASSERT_TRUE(stop.done());
        EXPECT_TRUE(debugLines().isEmpty());
        EXPECT_EQ(runner.runningChildren(), byDisconnect ? 0 : 1);
        if (!byDisconnect) { // the new core's connect runs CONNECTING -> CONNECTED only
            EXPECT_EQ(std::vector<QString>(statuses.begin() + statusesBefore, statuses.end()),
                (std::vector<QString> { status::kConnecting, status::kConnected }));
        }
        TaskProbe<> disconnect(vpn->disconnect());
        clock.advance(1s);
    }
}

TEST_F(CoreExitTest, NoReviveWithoutLinksAndNoneAfterADisconnectDuringTheDelay)
{
    connectReady();
    links.clear();
    EXPECT_EQ(killCoreFromOutside(0), QStringList { QStringLiteral("core=EXIT code=0") });

    links << QStringLiteral("vless://one");
    TaskProbe<> connect(vpn->connect(links));
    clock.advance(5s);
    killCoreFromOutside(0);
    TaskProbe<> disconnect(vpn->disconnect());
    clock.advance(60s);
    EXPECT_EQ(runner.children.size(), 2u);
    EXPECT_EQ(values.status.value(), status::kDisconnected);
}

// A stop returns once the stopped core has ended, or after a bounded wait: the program may
// end right after it, and a core whose end is noticed later is never released.
TEST_F(CoreExitTest, AStopWaitsForTheCoresEndButNotForever)
{
    runner.actOutTaskkill = false;
    for (const bool coreEnds : { true, false }) {
        SCOPED_TRACE(coreEnds ? "the core ends late" : "the core never ends");
        connectReady();
        const auto core = runner.lastChild();
        core->exitsOnTerminate = false;
        TaskProbe<> stop(vpn->disconnect());
        clock.advance(1s);
        EXPECT_FALSE(stop.done());
        if (coreEnds)
            core->exit(1);
        else
            clock.advance(2s);
        EXPECT_TRUE(stop.done());
        EXPECT_EQ(values.status.value(), status::kDisconnected);
        core->exit(1);
    }
}
