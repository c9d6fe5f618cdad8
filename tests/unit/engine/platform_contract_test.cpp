// The engine against its platform pieces as interfaces, so what it asks of them holds
// for every system's pieces.
#include "fake_platform_engine.h"

using namespace std::chrono_literals;

using PlatformContractTest = FakePlatformEngine;

// `journalOf` keeps only the named events, in the order they happened, so each list below checks
// an order without naming unrelated events. The proxy must come on after the core's start, or
// traffic would be pointed at a port where nothing listens.
TEST_F(PlatformContractTest, AConnectClearsTheWayStartsOneCoreAndThenPointsTheProxyAtIt)
{
    runToEnd(vpn->connect({ QStringLiteral("vless://one") }), 10s);
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_EQ(journalOf({ QStringLiteral("proxy on"), QStringLiteral("proxy off"), QStringLiteral("orphans"),
                  QStringLiteral("start") }),
        (QStringList { QStringLiteral("proxy off"), QStringLiteral("orphans"), QStringLiteral("start"),
            QStringLiteral("proxy on") }));
    ASSERT_EQ(platform.cores->configPaths.size(), 1);
    EXPECT_EQ(platform.cores->configPaths[0], dataDir.filePath(QStringLiteral("tarn_singbox.json")));
    // Only that the engine looked for an adapter is fixed, not how often.
    EXPECT_GE(platform.adapters->checks, 1);

    // Empties the journal, so the next check sees only the disconnect's events.
    journal.take();
    runToEnd(vpn->disconnect());
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    // "stopped" before "orphans" shows that the core's end is awaited before the leftovers are
    // cleared.
    EXPECT_EQ(journalOf({ QStringLiteral("proxy off"), QStringLiteral("stop"), QStringLiteral("stopped"),
                  QStringLiteral("orphans"), QStringLiteral("orphans done") }),
        (QStringList { QStringLiteral("proxy off"), QStringLiteral("stop"), QStringLiteral("stopped"),
            QStringLiteral("orphans"), QStringLiteral("orphans done") }));
    EXPECT_FALSE(platform.cores->cores[0]->running());
}

TEST_F(PlatformContractTest, ASlowProxyDelaysNeitherTheConnectNorTheDisconnect)
{
    // Far longer than the connect below may take, so a connect that waited for a proxy switch
    // would not be done in time.
    platform.proxy->takes = 20s;
    TaskProbe<> connect(vpn->connect({ QStringLiteral("vless://one") }));
    clock.advance(4500ms); // the 400 ms settle and the 4 s readiness wait
    ASSERT_TRUE(connect.done());
    EXPECT_EQ(values.status.value(), status::kConnected);
    TaskProbe<> disconnect(vpn->disconnect());
    // One millisecond is enough: the disconnect asks for the switch and leaves it to finish in the
    // background.
    clock.advance(1ms);
    ASSERT_TRUE(disconnect.done());
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    // The last switch asked is the one that takes the proxy away.
    EXPECT_EQ(journalOf({ QStringLiteral("proxy on"), QStringLiteral("proxy off") }).last(),
        QStringLiteral("proxy off"));
    // The background switches can be awaited here, apart from the connect and disconnect that
    // asked for them.
    TaskProbe<> settled(vpn->waitProxySettled());
    clock.advance(30s);
    EXPECT_TRUE(settled.done());
}

// A start that throws must not escape from the connect: the task ends normally, and status, proxy
// and core all read as off.
TEST_F(PlatformContractTest, ACoreThatCannotBeStartedEndsTheConnectDisconnectedWithoutTheProxy)
{
    platform.cores->startThrows = true;
    runToEnd(vpn->connect({ QStringLiteral("vless://one") }));
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_FALSE(journal.events.contains(QStringLiteral("proxy on")));
    EXPECT_FALSE(vpn->coreRunning());
}

TEST_F(PlatformContractTest, ACoreThatDiesAtOnceGetsThreeStartsWithEverythingRemovedInBetween)
{
    // The core exits with code 1 while it is being started, so no attempt ever becomes ready.
    platform.cores->onStart = [](FakeChildProcess& core) { core.exit(1); };
    runToEnd(vpn->connect({ QStringLiteral("vless://one") }));
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    // One attempt leaves five events. The "done" and "removed" entries show that each clean-up is
    // awaited before the next step, so a new core never meets the remains of the last one.
    const QStringList afterEachStart { QStringLiteral("start"), QStringLiteral("orphans"),
        QStringLiteral("orphans done"), QStringLiteral("remove all"), QStringLiteral("removed") };
    EXPECT_EQ(journalOf({ QStringLiteral("start"), QStringLiteral("orphans"), QStringLiteral("orphans done"),
                            QStringLiteral("remove all"), QStringLiteral("removed") })
                  .mid(2), // the clean-up before the first start
        afterEachStart + afterEachStart + afterEachStart);
    EXPECT_FALSE(journal.events.contains(QStringLiteral("proxy on")));
}

TEST_F(PlatformContractTest, AnAdapterThatStaysUpIsRemovedByForceBeforeTheNextCoreStarts)
{
    platform.adapters->adapterUp = true;
    TaskProbe<> connect(vpn->connect({ QStringLiteral("vless://one") }));
    // The 400 ms settle and all but the last millisecond of the 8 s the engine gives an adapter to
    // go away by itself. Until then it neither forces the removal nor starts a core.
    clock.advance(400ms + 7999ms);
    EXPECT_FALSE(journal.events.contains(QStringLiteral("start")));
    EXPECT_FALSE(journal.events.contains(QStringLiteral("remove all")));
    // The first millisecond ends the wait; the other 600 leave time for the forced removal and the
    // start that follows it.
    clock.advance(1ms + 600ms);
    EXPECT_EQ(journalOf({ QStringLiteral("remove all"), QStringLiteral("start") }),
        (QStringList { QStringLiteral("remove all"), QStringLiteral("start") }));
    // Covers the 4 s readiness wait of the core that has just started.
    clock.advance(5s);
    ASSERT_TRUE(connect.done());
    EXPECT_EQ(values.status.value(), status::kConnected);
}

// Gives the first two steps different durations and looks at the journal just before and just
// after the border between them, so steps run side by side would be noticed.
TEST_F(PlatformContractTest, TheStartUpCleanUpEndsOrphansThenStaleAdaptersThenOurProxyEachInTurn)
{
    platform.cores->orphansTake = 2s;
    platform.adapters->takes = 3s;
    TaskProbe<> cleanup(vpn->cleanupStale());
    clock.advance(1999ms);
    // At 1999 ms of 2000 the orphans are still being ended, and nothing else may have begun.
    EXPECT_EQ(journal.events, QStringList { QStringLiteral("orphans") });
    clock.advance(1ms);
    EXPECT_EQ(journal.events.last(), QStringLiteral("remove stale"));
    clock.advance(3s);
    ASSERT_TRUE(cleanup.done());
    EXPECT_EQ(journal.events,
        (QStringList { QStringLiteral("orphans"), QStringLiteral("orphans done"),
            QStringLiteral("remove stale"), QStringLiteral("removed"), QStringLiteral("proxy off"),
            QStringLiteral("proxy done") }));
}

TEST_F(PlatformContractTest, ACoreThatEndsByItselfTakesTheProxyAwayAndIsStartedAgain)
{
    runToEnd(vpn->connect({ QStringLiteral("vless://one") }), 10s);
    journal.take();
    // An exit nobody asked for. The status and the proxy are checked without advancing the clock,
    // so both must react at once.
    platform.cores->cores[0]->exit(2);
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    // `value(0)` gives an empty string for an empty journal, so a missing event fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(journal.events.value(0), QStringLiteral("proxy off"));
    clock.advance(30s); // the revive's 3 s delay and a connect
    EXPECT_EQ(platform.cores->cores.size(), 2u);
    EXPECT_EQ(values.status.value(), status::kConnected);
}
