#include "engine/health_constants.h"
#include "engine_fakes.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Drives the poll one probe tick (five seconds) at a time with steady totals.
class HealthLadderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        values.status.set(status::kConnected);
        // Totals that never rise keep the traffic rule out of play, so the probe's verdict alone
        // decides.
        totals.fallback = TrafficTotals { 1000, 1000 };
        poll.start();
    }
    void TearDown() override
    {
        // Detached first, because a pass that finishes during the hour below would otherwise start
        // the poll again through the engine. The hour lets sleeping tasks run out while the
        // objects they use still exist.
        engine.poll = nullptr;
        poll.stop();
        clock.advance(1h);
    }

    void probeTick(bool alive)
    {
        // Set before the clock moves, since the fake probe fixes its verdict when it starts.
        probe.alive = alive;
        clock.advance(5s);
    }
    // Reads the lines without taking them, so a test that counts passes this way must not call
    // takeLines() in between.
    QStringList startLines() const { return engine.lines.filter(QStringLiteral("heal=START")); }

    ManualClock clock;
    ConnectionValues values;
    FakeTunnelControl engine { clock };
    ScriptedTotals totals { clock };
    ScriptedProbe probe { clock };
    StatsPoll poll { clock, totals, probe, engine, values };
};

} // namespace

namespace {
// The ladder's poll, heal and clock after a while of a healthy tunnel, with the system's resume,
// suspend and network-change notices; the heal's reconnect brings up a fresh poll.
class WakeTest : public HealthLadderTest {
protected:
    void SetUp() override
    {
        HealthLadderTest::SetUp();
        engine.poll = &poll;
        clock.advance(15s); // three live probe ticks
        engine.takeLines();
    }
};

} // namespace

TEST_F(HealthLadderTest, DeadSpellClimbsTheLadderAndALiveProbeComesBack)
{
    struct Step {
        bool alive;
        QStringList lines;
        QStringList calls;
        QString status;
    };
    // The second dead spell reaches fail=4 at the eleventh probe, 55 s in. The only pass began at
    // 20 s, so just 35 s have gone by and no new one starts.
    const Step steps[] = {
        { false, { "health=DEAD fail=1" }, {}, status::kConnected },
        { false, { "health=DEAD fail=2" }, {}, status::kConnecting },
        { false, { "health=DEAD fail=3" }, { "proxy off" }, status::kConnecting },
        { false, { "health=DEAD fail=4", "heal=START fail=4", "heal=NEXT_NODE shift=1" }, { "stopCore" },
            status::kConnecting },
        // 800 ms after stopping the core the pass reconnects; it started 5 s ago
        { false, { "health=DEAD fail=5" }, { "reconnect heal" }, status::kConnecting },
        { true, { "health=OK down=1000 up=1000" }, { "proxy on" }, status::kConnected },
        { true, { "health=OK down=1000 up=1000" }, {}, status::kConnected },
        { false, { "health=DEAD fail=1" }, {}, status::kConnected },
        { false, { "health=DEAD fail=2" }, {}, status::kConnecting },
        { false, { "health=DEAD fail=3" }, { "proxy off" }, status::kConnecting }, // once per spell
        { false, { "health=DEAD fail=4" }, {}, status::kConnecting },
        { false, { "health=DEAD fail=5" }, {}, status::kConnecting },
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        probeTick(step.alive);
        // Lines and calls are taken after each probe, so a row lists only what that probe and the
        // five seconds before it brought.
        EXPECT_EQ(engine.takeLines(), step.lines) << "probe " << i + 1;
        EXPECT_EQ(engine.takeCalls(), step.calls) << "probe " << i + 1;
        EXPECT_EQ(values.status.value(), step.status) << "probe " << i + 1;
    }
}

TEST_F(HealthLadderTest, TheProxyIsTakenOnlyWhenWantedAndOncePerDeadSpell)
{
    // The poll has taken nothing here, so the live probe has nothing to give back either.
    engine.wanted = false;
    for (int i = 0; i < 3; ++i)
        probeTick(false);
    probeTick(true);
    EXPECT_EQ(engine.takeCalls(), QStringList {}) << "someone else's proxy, or none, is left alone";

    engine.wanted = true;
    for (int i = 0; i < 3; ++i)
        probeTick(false);
    EXPECT_EQ(engine.takeCalls(), QStringList { "proxy off" });
    engine.wanted = true; // asked for again while the tunnel is still dead
    probeTick(false);
    EXPECT_EQ(engine.takeCalls(), QStringList { "stopCore" }) << "the fourth dead probe heals instead";
    // Long enough for the 800 ms pause of the pass but too short for another probe.
    clock.advance(1s);
    EXPECT_EQ(engine.takeCalls(), QStringList { "reconnect heal" });
    // Stopping the core cleared the wish for the proxy; setting it again shows that the fifth dead
    // probe still does not take it a second time.
    engine.wanted = true;
    probeTick(false);
    EXPECT_EQ(engine.takeCalls(), QStringList {});
    probeTick(true);
    EXPECT_EQ(engine.takeCalls(), QStringList { "proxy on" });
}

TEST_F(HealthLadderTest, BusyRescueBoundaryTable)
{
    struct Case {
        TrafficTotals rise; // added to the totals between the two probe ticks
        bool rescued;
    };
    // The limit is 102400 bytes, down and up added with their signs: 100000 + 2400 is just enough,
    // 100000 + 2399 is not. A falling counter reduces the sum but does not spoil it: -5000 +
    // 200000 = 195000 still rescues.
    const Case cases[] = {
        { { 100000, 2400 }, true },
        { { 102400, 0 }, true },
        { { 0, 102400 }, true },
        { { 100000, 2399 }, false },
        { { -5000, 200000 }, true },
        { { -200000, 100 }, false },
    };
    for (const auto& c : cases) {
        // A fresh poll starts counting from zero and forgets the totals at the last probe, so
        // every case begins with fail=1.
        poll.start();
        engine.lines.clear();
        // Plenty of traffic before the first probe tick rescues nothing: there is no earlier probe.
        totals.answers = { TrafficTotals { 1000, 1000 }, TrafficTotals { 900000, 900000 } };
        totals.fallback.reset();
        probeTick(false);
        EXPECT_EQ(engine.takeLines(), QStringList { "health=DEAD fail=1" });
        // The scripted source repeats its last answer, so the totals stood at 900000 each at the
        // first probe, and the rise is measured from there.
        totals.answers = { TrafficTotals { 900000 + c.rise.down, 900000 + c.rise.up } };
        probeTick(false);
        const qint64 moved = c.rise.down + c.rise.up;
        const QStringList expected = c.rescued
            ? QStringList { QStringLiteral("health=BUSY байт за интервал=%1 (проба не успела, туннель жив)")
                                .arg(moved),
                  QStringLiteral("health=OK down=%1 up=%2")
                      .arg(900000 + c.rise.down)
                      .arg(900000 + c.rise.up) }
            : QStringList { "health=DEAD fail=2" };
        EXPECT_EQ(engine.takeLines(), expected) << moved;
    }
}

TEST_F(HealthLadderTest, TwelveLiveProbesClearTheHealState)
{
    engine.counters = { .healBypass = true, .healCount = 3, .reviveCount = 2, .nodeShift = 7 };
    // Six live probes before the restart and five after make eleven, one short of clearing
    // anything.
    for (int i = 0; i < 6; ++i)
        probeTick(true);
    poll.start(); // a new poll keeps the streak
    for (int i = 0; i < 5; ++i)
        probeTick(true);
    EXPECT_TRUE(engine.counters.healBypass);
    EXPECT_EQ(engine.counters.healCount, 3);
    EXPECT_TRUE(engine.takeLines().filter("BYPASS").isEmpty());

    probeTick(true); // the twelfth
    EXPECT_EQ(engine.takeLines(),
        (QStringList { "heal=BYPASS_OFF (туннель устойчив, обход снят)", "health=OK down=1000 up=1000" }));
    EXPECT_FALSE(engine.counters.healBypass);
    EXPECT_EQ(engine.counters.healCount, 0);
    EXPECT_EQ(engine.counters.reviveCount, 0);
    // The node shift survives the reset, so a later pass moves on from 7 instead of returning to
    // earlier nodes.
    EXPECT_EQ(engine.counters.nodeShift, 7);

    // Every further live probe resets the counters again, without a second line.
    engine.counters.reviveCount = 1;
    probeTick(true);
    EXPECT_EQ(engine.counters.reviveCount, 0);
    EXPECT_EQ(engine.takeLines(), QStringList { "health=OK down=1000 up=1000" });

    // One dead probe starts the streak over.
    probeTick(false);
    // Set after the dead probe: eleven live probes leave it at 2 and the twelfth clears it, so the
    // earlier streak no longer counts.
    engine.counters.healCount = 2;
    for (int i = 0; i < 11; ++i)
        probeTick(true);
    EXPECT_EQ(engine.counters.healCount, 2);
    probeTick(true);
    EXPECT_EQ(engine.counters.healCount, 0);
}

TEST_F(HealthLadderTest, HealPassesAreNinetySecondsApart)
{
    const Instant start = clock.now();
    std::vector<Instant> healStarts;
    for (int i = 0; i < 40; ++i) {
        const auto before = startLines().size();
        probeTick(false);
        if (startLines().size() > before)
            healStarts.push_back(clock.now());
    }
    // 90 s are 18 probes of five seconds: passes start at the 4th, 22nd and 40th dead probe, that
    // is at 20 s, 110 s and 200 s. The loop ends exactly on the third.
    EXPECT_EQ(
        startLines(), (QStringList { "heal=START fail=4", "heal=START fail=22", "heal=START fail=40" }));
    ASSERT_EQ(healStarts.size(), 3u);
    EXPECT_EQ(healStarts[0], start + 20s);
    EXPECT_EQ(healStarts[1] - healStarts[0], 90s);
    EXPECT_EQ(healStarts[2] - healStarts[1], 90s);
}

TEST_F(HealthLadderTest, ARunningPassBlocksTheNextUntilItEnds)
{
    // With the poll attached, stopping the core stops it and the reconnect at the end of the pass
    // starts it afresh.
    engine.poll = &poll;
    engine.reconnectTakes = 200s; // a reconnect loop waiting between attempts
    for (int i = 0; i < 4; ++i)
        probeTick(false);
    ASSERT_EQ(startLines().size(), 1u);
    EXPECT_TRUE(poll.healRunning());
    EXPECT_FALSE(poll.isRunning()); // the pass stopped the core and its poll

    // The user connects meanwhile: a fresh poll, still dead, more than 90 s later.
    clock.advance(100s);
    engine.core = true;
    poll.start();
    // These probes run from 120 s to 200 s. The 90 s since the pass began at 20 s were over at 110
    // s, so only the running pass holds the next one back.
    for (int i = 0; i < 16; ++i)
        probeTick(false);
    EXPECT_EQ(startLines().size(), 1u) << "blocked by the running pass";
    EXPECT_EQ(poll.counters().failCount, 16);

    clock.advance(21s); // the pass ends at 220.8 s, after four more dead probes
    EXPECT_EQ(startLines().size(), 1u);
    EXPECT_FALSE(poll.healRunning());
    // Its reconnect brought a fresh poll; the next dead spell heals again.
    EXPECT_EQ(poll.counters().failCount, 0);
    // The fresh poll began at 220.8 s, so its fourth dead probe comes at 240.8 s, just inside
    // these 20 s.
    for (int i = 0; i < 4; ++i)
        probeTick(false);
    EXPECT_EQ(startLines().size(), 2u);
}

// After a resume or a network change a dead tunnel is probed at once and healed at the second
// dead probe, five seconds later instead of twenty; a healthy one is probed and left alone.
TEST_F(WakeTest, AWakeProbesAtOnceAndHealsADeadTunnelWithinTwoProbes)
{
    struct Case {
        SystemEvent event;
        bool alive;
        QStringList linesAtOnce;
        QStringList linesAtTheNextProbe;
    };
    const Case cases[] = {
        { SystemEvent::Resumed, false, { "health=WAKE reason=resume", "health=DEAD fail=1" },
            { "health=DEAD fail=2", "heal=START fail=2" } },
        { SystemEvent::NetworkChanged, false, { "health=WAKE reason=network", "health=DEAD fail=1" },
            { "health=DEAD fail=2", "heal=START fail=2" } },
        { SystemEvent::Resumed, true, { "health=WAKE reason=resume", "health=OK down=1000 up=1000" },
            { "health=OK down=1000 up=1000" } },
        { SystemEvent::NetworkChanged, true, { "health=WAKE reason=network", "health=OK down=1000 up=1000" },
            { "health=OK down=1000 up=1000" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.event) << " alive " << c.alive);
        // A fresh poll 12 s in: two live probe ticks behind it, the next one 3 s away, so the
        // probe at once is not a tick's.
        engine.core = true;
        poll.start();
        clock.advance(12s);
        engine.takeLines();
        engine.takeCalls();
        probe.alive = c.alive;
        const int probesBefore = probe.probes;
        poll.onSystemEvent(c.event);
        EXPECT_EQ(probe.probes, probesBefore + 1);
        EXPECT_EQ(engine.takeLines(), c.linesAtOnce);
        clock.advance(3s); // the next probe tick, 15 s after the poll's start
        QStringList lines = engine.takeLines();
        lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("heal=NEXT_NODE")); });
        EXPECT_EQ(lines, c.linesAtTheNextProbe);
        EXPECT_EQ(engine.takeCalls().contains(QStringLiteral("stopCore")), !c.alive);
        EXPECT_EQ(values.status.value(), c.alive ? status::kConnected : status::kConnecting);

        // Back to a healthy tunnel and a fresh poll for the next case, past the heal spacing.
        probe.alive = true;
        clock.advance(100s);
        ASSERT_TRUE(poll.isRunning());
        ASSERT_EQ(values.status.value(), status::kConnected);
    }
}

// A heal that ran shortly before the machine slept does not hold back the first heal after the
// resume; after a mere network change the 90 s spacing holds as ever.
TEST_F(WakeTest, TheFirstHealAfterAResumeComesWhateverTheSpacing)
{
    for (const SystemEvent event : { SystemEvent::Resumed, SystemEvent::NetworkChanged }) {
        SCOPED_TRACE(int(event));
        probe.alive = false;
        while (startLines().isEmpty())
            clock.advance(1s);
        const Instant firstHeal = clock.now();
        probe.alive = true;
        clock.advance(30s); // healed: a new poll, live probes
        engine.takeLines();

        probe.alive = false;
        poll.onSystemEvent(event);
        clock.advance(5s);
        if (event == SystemEvent::Resumed) {
            EXPECT_EQ(startLines(), QStringList { "heal=START fail=2" });
        } else {
            EXPECT_TRUE(startLines().isEmpty());
            while (startLines().isEmpty())
                clock.advance(1s);
            EXPECT_GE(clock.now() - firstHeal, health::kHealSpacing);
        }
        probe.alive = true;
        clock.advance(100s);
        engine.takeLines();
    }
}

// From the suspend to the resume nothing is probed, a verdict that was on its way is dropped,
// and nothing heals, however long the sleep; a network change while asleep wakes nothing.
TEST_F(WakeTest, NothingProbesOrHealsWhileAsleep)
{
    probe.takes = 3s;
    probe.alive = false;
    clock.advance(5s); // a probe tick: its probe is on its way
    const int probesBefore = probe.probes;
    poll.onSystemEvent(SystemEvent::Suspending);
    EXPECT_TRUE(poll.asleep());
    poll.onSystemEvent(SystemEvent::NetworkChanged); // the adapters going down
    clock.advance(10min);
    EXPECT_EQ(probe.probes, probesBefore);
    EXPECT_TRUE(engine.lines.filter(QStringLiteral("health=")).isEmpty())
        << engine.lines.join(u'\n').toStdString();
    EXPECT_TRUE(engine.calls.isEmpty()) << engine.calls.join(u' ').toStdString();
    EXPECT_EQ(values.status.value(), status::kConnected);

    poll.onSystemEvent(SystemEvent::Resumed);
    EXPECT_FALSE(poll.asleep());
    EXPECT_EQ(probe.probes, probesBefore + 1);
}

// A wake with nothing connected (no poll, or no core) probes nothing.
TEST_F(WakeTest, AWakeWithoutARunningTunnelDoesNothing)
{
    for (const bool pollRuns : { false, true }) {
        SCOPED_TRACE(pollRuns);
        engine.core = pollRuns ? false : true;
        if (!pollRuns)
            poll.stop();
        const int probesBefore = probe.probes;
        poll.onSystemEvent(SystemEvent::Resumed);
        poll.onSystemEvent(SystemEvent::NetworkChanged);
        EXPECT_EQ(probe.probes, probesBefore);
        EXPECT_TRUE(engine.lines.filter(QStringLiteral("health=WAKE")).isEmpty());
        poll.start();
    }
}
