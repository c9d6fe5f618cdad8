#include "engine/health_constants.h"
#include "engine_fakes.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The real poll and heal on the manual clock, a connected tunnel whose probes the test decides,
// and the system's resume, suspend and network-change notices.
class WakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        values.status.set(status::kConnected);
        totals.fallback = TrafficTotals { 1000, 1000 };
        engine.poll = &poll;
        poll.start();
        // A healthy tunnel for a while: three live probe ticks.
        clock.advance(15s);
        engine.takeLines();
    }
    void TearDown() override
    {
        engine.poll = nullptr;
        poll.stop();
        clock.advance(1h);
    }

    QStringList startLines() const { return engine.lines.filter(QStringLiteral("heal=START")); }

    ManualClock clock;
    ConnectionValues values;
    FakeTunnelControl engine { clock };
    ScriptedTotals totals { clock };
    ScriptedProbe probe { clock };
    StatsPoll poll { clock, totals, probe, engine, values };
};

} // namespace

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
    EXPECT_TRUE(engine.lines.filter(QStringLiteral("health=")).isEmpty()) << engine.lines.join(u'\n').toStdString();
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
