#include "desktop_vpn_fixture.h"

class ReconnectTest : public DesktopVpnTest {
protected:
    // A connect that found nothing to build ran in this process: the loop may reconnect.
    void SetUp() override
    {
        buildFails = true;
        waitForTask(vpn->connect(links));
        buildFails = false;
        builtWith.clear();
        statuses.clear();
    }
};

TEST_F(ReconnectTest, FirstAttemptSucceedsWithOneLine)
{
    TaskProbe<> loop(vpn->reconnectWithRetry(QStringLiteral("heal")));
    clock.advance(5s);
    ASSERT_TRUE(loop.done());
    EXPECT_EQ(debugLines(), QStringList { QStringLiteral("heal=DONE попытка 1") });
    TaskProbe<> off(vpn->disconnect()); // a loop is asked only while the tunnel is down
    clock.advance(5s);
    EXPECT_TRUE(reconnectLoopFree());
}

TEST_F(ReconnectTest, TenFailuresThirtySecondsApartThenGiveUp)
{
    runner.onStart = [](FakeChildProcess& child) { child.exit(1); };
    TaskProbe<> loop(vpn->reconnectWithRetry(QStringLiteral("core=REVIVE")));
    // A second call while the loop runs returns at once and writes nothing.
    TaskProbe<> second(vpn->reconnectWithRetry(QStringLiteral("heal")));
    EXPECT_TRUE(second.done());
    // Each failed connect takes 4.4 s (0.4 s settle, three starts 2 s apart), then 30 s.
    clock.advance(10 * 34400ms - 1ms);
    EXPECT_FALSE(loop.done());
    clock.advance(1ms);
    ASSERT_TRUE(loop.done());
    QStringList expected;
    for (int n = 1; n <= 10; ++n)
        expected << QStringLiteral("core=REVIVE=RETRY попытка %1 не поднялась, жду 30 с").arg(n);
    expected << QStringLiteral("core=REVIVE=GIVEUP после 10 попыток");
    EXPECT_EQ(debugLines(), expected);
    EXPECT_EQ(runner.children.size(), 30u);
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_TRUE(reconnectLoopFree());
}

TEST_F(ReconnectTest, ADisconnectDuringAPauseEndsTheLoopSilently)
{
    for (const int failures : { 1, 10 }) { // a middle pause, and the last one
        SCOPED_TRACE(failures);
        QFile::remove(dataDir.filePath(QStringLiteral("speed_debug.txt")));
        runner.onStart = [](FakeChildProcess& child) { child.exit(1); };
        TaskProbe<> loop(vpn->reconnectWithRetry(QStringLiteral("heal")));
        clock.advance(std::chrono::seconds(35 * (failures - 1)) + 10s);
        ASSERT_EQ(debugLines().size(), failures);
        TaskProbe<> disconnect(vpn->disconnect());
        runner.onStart = nullptr;
        clock.advance(40s);
        EXPECT_TRUE(loop.done());
        EXPECT_EQ(debugLines().size(), failures);
        EXPECT_EQ(runner.runningChildren(), 0);
    }
}

TEST_F(ReconnectTest, StopsQuietlyWhenTheTunnelIsAlreadyBackAndLogsNoSourceWithoutLinks)
{
    runner.onStart = [](FakeChildProcess& child) { child.exit(1); };
    TaskProbe<> loop(vpn->reconnectWithRetry(QStringLiteral("heal")));
    clock.advance(10s);
    runner.onStart = nullptr;
    TaskProbe<> user(vpn->connect(links)); // the user brings it back during the pause
    clock.advance(60s);
    EXPECT_TRUE(loop.done());
    EXPECT_EQ(debugLines().size(), 1); // the first RETRY only

    TaskProbe<> disconnect(vpn->disconnect());
    links.clear();
    const auto starts = runner.children.size();
    TaskProbe<> empty(vpn->reconnectWithRetry(QStringLiteral("heal")));
    EXPECT_TRUE(empty.done());
    EXPECT_EQ(debugLines().last(), QStringLiteral("heal=NO_SOURCE (ни подписки, ни своего ключа)"));
    EXPECT_EQ(runner.children.size(), starts);

    links << QStringLiteral("vless://one");
    const auto fresh = makeVpn(); // no connect in this process: the same refusal
    const bool possible = waitForTask(fresh->canReconnect());
    EXPECT_FALSE(possible);
}
