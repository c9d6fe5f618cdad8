// When the engine holds traffic back and when it gives the network back, on the manual clock:
// held from the moment a restart, a heal or a revive ends the old core until the connect after
// it ends still current; lifted at once by the user's off.
#include "engine/heal_pass.h"
#include "fake_platform_engine.h"

using namespace std::chrono_literals;

namespace {

const QString kHold = QStringLiteral("hold");
const QString kHeld = QStringLiteral("held");
const QString kLift = QStringLiteral("lift");
const QString kStop = QStringLiteral("stop");
const QString kStart = QStringLiteral("start");

class TrafficGuardTest : public FakePlatformEngine {
public:
    void connected()
    {
        runToEnd(vpn->connect(links), 10s);
        ASSERT_EQ(values.status.value(), status::kConnected);
        journal.take();
    }
    // The guard's events and the core's end and start, in the order the engine made them.
    QStringList guardAndCore() const { return journalOf({ kHold, kHeld, kLift, kStop, kStart }); }
};

} // namespace

TEST_F(TrafficGuardTest, AConnectFromOffHoldsNothing)
{
    connected();
    EXPECT_FALSE(platform.guard->held);
    EXPECT_FALSE(journal.events.contains(kHold));
}

TEST_F(TrafficGuardTest, ARestartHoldsBeforeTheOldCoreEndsAndLiftsWhenTheNewCoreIsReady)
{
    connected();
    platform.guard->holdTakes = 50ms; // a helper takes a moment to put its table in place
    TaskProbe<> restart(vpn->connect(links));
    EXPECT_EQ(guardAndCore(), QStringList { kHold }) << "the old core must outlive the hold";
    clock.advance(50ms);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop }));
    clock.advance(400ms); // the settle after the stop: the new core starts
    ASSERT_EQ(guardAndCore().last(), kStart);
    clock.advance(3999ms);
    EXPECT_TRUE(platform.guard->held) << "still inside the readiness wait";
    clock.advance(1ms);
    ASSERT_TRUE(restart.done());
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop, kStart, kLift }));
    EXPECT_FALSE(platform.guard->held);
}

TEST_F(TrafficGuardTest, ARestartWhoseCoresAllDieHoldsThroughEveryAttemptAndLiftsWhenItGivesUp)
{
    connected();
    platform.cores->onStart = [](FakeChildProcess& core) { core.exit(1); };
    TaskProbe<> restart(vpn->connect(links));
    clock.advance(400ms + 2s + 1999ms); // inside the pause before the third attempt
    EXPECT_TRUE(platform.guard->held);
    clock.advance(1ms);
    ASSERT_TRUE(restart.done());
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop, kStart, kStart, kStart, kLift }));
}

TEST_F(TrafficGuardTest, TheUsersOffLiftsAtOnceAndTheSupersededRestartNeverHoldsAgain)
{
    connected();
    TaskProbe<> restart(vpn->connect(links));
    clock.advance(100ms); // inside the settle after the old core's end
    ASSERT_TRUE(platform.guard->held);
    TaskProbe<> off(vpn->disconnect());
    EXPECT_FALSE(platform.guard->held) << "lifted before the off's own work";
    clock.advance(30s);
    ASSERT_TRUE(off.done());
    ASSERT_TRUE(restart.done());
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop, kLift }));
}

TEST_F(TrafficGuardTest, AnOffDuringASlowHoldLiftsAndTheOldCoreIsStoppedByTheOffAlone)
{
    connected();
    platform.guard->holdTakes = 1s;
    TaskProbe<> restart(vpn->connect(links));
    clock.advance(500ms);
    TaskProbe<> off(vpn->disconnect());
    clock.advance(30s);
    ASSERT_TRUE(restart.done());
    ASSERT_TRUE(off.done());
    EXPECT_FALSE(platform.guard->held);
    EXPECT_EQ(guardAndCore().count(kStart), 0);
    EXPECT_EQ(values.status.value(), status::kDisconnected);
}

TEST_F(TrafficGuardTest, ACoreThatDiesIsRevivedUnderTheGuard)
{
    connected();
    platform.cores->cores[0]->exit(2);
    EXPECT_TRUE(platform.guard->held) << "held as soon as the death is seen";
    clock.advance(3s + 400ms + 3999ms); // the revive's delay, the settle, the readiness wait
    EXPECT_TRUE(platform.guard->held);
    clock.advance(1ms);
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStart, kLift }));
}

TEST_F(TrafficGuardTest, EveryReviveThatStartsNoConnectGivesTheNetworkBack)
{
    struct Case {
        const char* name;
        std::function<void(TrafficGuardTest&)> before;
    };
    const Case cases[] = {
        { "nothing to connect to", [](TrafficGuardTest& t) { t.links.clear(); } },
        { "too soon after the last revive",
            [](TrafficGuardTest& t) {
                t.platform.cores->cores.back()->exit(2);
                t.clock.advance(10s);
                ASSERT_EQ(t.values.status.value(), status::kConnected);
                t.journal.take();
            } },
        { "revives used up",
            [](TrafficGuardTest& t) {
                t.vpn->healCounters().reviveCount = 3;
                t.journal.take();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskProbe<> off(vpn->disconnect());
        clock.advance(10s);
        vpn->healCounters() = {};
        links = { QStringLiteral("vless://one") };
        clock.advance(30s); // clear of the revive spacing of an earlier case
        connected();
        c.before(*this);
        platform.cores->cores.back()->exit(2);
        clock.advance(1ms);
        EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kLift }));
        EXPECT_FALSE(platform.guard->held);
        journal.take();
    }
}

TEST_F(TrafficGuardTest, AHealHoldsFromItsStopUntilItsReconnectIsReady)
{
    connected();
    HealPass heal(clock, *vpn, values);
    heal.start(4);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop }));
    clock.advance(800ms + 400ms + 3999ms); // the heal's pause, the settle, the readiness wait
    EXPECT_TRUE(platform.guard->held);
    clock.advance(1ms);
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop, kStart, kLift }));
}

TEST_F(TrafficGuardTest, AHealWithNothingToConnectToGivesTheNetworkBack)
{
    connected();
    links.clear();
    HealPass heal(clock, *vpn, values);
    heal.start(4);
    clock.advance(90s);
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop, kLift }));
}

TEST_F(TrafficGuardTest, TheEnginesRestartHoldsFromTheOldCoresEndUntilTheNewOneIsReady)
{
    connected();
    TaskProbe<> restart(vpn->restart());
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop }));
    clock.advance(600ms + 400ms + 3999ms); // the restart's pause, the settle, the readiness wait
    EXPECT_TRUE(platform.guard->held);
    clock.advance(1ms);
    ASSERT_TRUE(restart.done());
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop, kStart, kLift }));
}

TEST_F(TrafficGuardTest, ARestartWithNothingLeftToConnectToAndTheProgramsEndGiveTheNetworkBack)
{
    connected();
    links.clear();
    runToEnd(vpn->restart(), 10s);
    EXPECT_EQ(guardAndCore(), (QStringList { kHold, kHeld, kStop, kLift }));

    links = { QStringLiteral("vless://one") };
    connected();
    TaskProbe<> restart(vpn->restart());
    ASSERT_TRUE(platform.guard->held);
    vpn->shutDown();
    EXPECT_FALSE(platform.guard->held);
}
