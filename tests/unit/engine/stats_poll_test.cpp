#include "engine_fakes.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class StatsPollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        values.status.set(status::kConnected);
        values.speed.listen([this](const Speed&) { ++speedStores; });
    }
    void TearDown() override
    {
        poll.stop();
        clock.advance(1h); // lets every waiting tick finish
    }

    ManualClock clock;
    ConnectionValues values;
    FakeTunnelControl engine { clock };
    ScriptedTotals totals { clock };
    ScriptedProbe probe { clock };
    StatsPoll poll { clock, totals, probe, engine, values };
    int speedStores = 0;
};

} // namespace

TEST_F(StatsPollTest, SpeedFollowsTheTotalsTable)
{
    struct Tick {
        std::optional<TrafficTotals> answer;
        std::optional<SpeedPair> speed; // nothing: the tick must not store a speed
    };
    const std::vector<std::vector<Tick>> sequences = {
        {
            { TrafficTotals { 1000, 500 }, std::nullopt }, // the first sample only records
            { std::nullopt, std::nullopt }, // a failed or malformed answer touches nothing
            { TrafficTotals { 3048, 600 }, SpeedPair { 2048, 100 } },
            { TrafficTotals { 3000, 700 }, SpeedPair { 0, 100 } }, // falling totals give 0
            { std::nullopt, std::nullopt },
            { TrafficTotals { 3000, 700 }, SpeedPair { 0, 0 } }, // no traffic is a new [0, 0]
            { TrafficTotals { 3000, 700 }, SpeedPair { 0, 0 } },
        },
        {
            { TrafficTotals { 0, 0 }, std::nullopt }, // both zero still counts as no sample
            { TrafficTotals { 100, 50 }, std::nullopt },
            { TrafficTotals { 300, 50 }, SpeedPair { 200, 0 } },
        },
    };
    engine.core = false; // no probes here
    for (const auto& sequence : sequences) {
        values.speed.set(zeroSpeed());
        poll.start();
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            const Tick& tick = sequence[i];
            const Speed before = values.speed.value();
            const int storesBefore = speedStores;
            totals.answers = { tick.answer };
            totals.fallback.reset();
            clock.advance(1s);
            if (tick.speed) {
                EXPECT_EQ(speedStores, storesBefore + 1) << "tick " << i;
                EXPECT_EQ(*values.speed.value(), *tick.speed) << "tick " << i;
            } else {
                EXPECT_EQ(speedStores, storesBefore) << "tick " << i;
                EXPECT_EQ(values.speed.value(), before) << "tick " << i;
            }
        }
    }
}

TEST_F(StatsPollTest, SpeedStaysZeroWhileTheTunnelLooksDead)
{
    poll.start();
    probe.alive = false;
    qint64 down = 1000;
    for (int second = 1; second <= 14; ++second) {
        totals.answers = { TrafficTotals { down += 5000, 10 } };
        clock.advance(1s);
        if (second > 1 && second < 10) {
            EXPECT_EQ(*values.speed.value(), (SpeedPair { 5000, 0 })) << second;
        }
    }
    // Two dead probes (ticks 5 and 10): every later sample stores the shared zero.
    EXPECT_EQ(poll.counters().failCount, 2);
    EXPECT_EQ(values.speed.value(), zeroSpeed());
    EXPECT_EQ(values.status.value(), status::kConnecting);
    probe.alive = true;
    clock.advance(1s); // tick 15 probes alive
    totals.answers = { TrafficTotals { down + 7000, 10 } };
    clock.advance(1s);
    EXPECT_EQ(*values.speed.value(), (SpeedPair { 7000, 0 }));
    EXPECT_EQ(values.status.value(), status::kConnected);
}

TEST_F(StatsPollTest, ProbesOnEveryFifthTickAndOnlyWithACore)
{
    totals.fallback = TrafficTotals { 10, 10 };
    poll.start();
    struct Step {
        std::chrono::seconds advance;
        bool core;
        int probesAfter;
    };
    const Step steps[] = {
        { 4s, true, 0 }, { 1s, true, 1 }, // tick 5
        { 4s, true, 1 }, { 1s, true, 2 }, // tick 10
        { 5s, false, 2 }, // tick 15 without a core
        { 5s, true, 3 }, // tick 20
    };
    for (const auto& step : steps) {
        engine.core = step.core;
        clock.advance(step.advance);
        EXPECT_EQ(probe.probes, step.probesAfter) << "at tick " << poll.counters().tickCount;
    }
    // A new poll counts its ticks from zero again.
    clock.advance(2s);
    poll.start();
    clock.advance(4s);
    EXPECT_EQ(probe.probes, 3);
    clock.advance(1s);
    EXPECT_EQ(probe.probes, 4);
    EXPECT_EQ(totals.requests, 27);
}

TEST_F(StatsPollTest, SlowAnswersOverlapAndWaitingTicksDropTheirAnswersAfterTheStop)
{
    totals.fallback = TrafficTotals { 10, 10 };
    totals.takes = 1500ms; // each request answers while the next tick has already started
    probe.takes = 10s; // probes overlap each other as well
    poll.start();
    clock.advance(6400ms);
    EXPECT_EQ(poll.counters().tickCount, 4);
    EXPECT_EQ(probe.probes, 0);
    clock.advance(100ms); // the fifth tick's answer arrives at 6.5 s
    EXPECT_EQ(probe.probes, 1);
    clock.advance(5s);
    EXPECT_EQ(probe.probes, 2);
    EXPECT_EQ(probe.mostInFlight, 2);

    clock.advance(8700ms); // 20.2 s: the ticks of 19 s and 20 s wait for their answers,
    ASSERT_EQ(probe.inFlight, 2); // and the probes of the 10th and 15th ticks are still out
    poll.stop();
    engine.core = false;
    engine.takeLines();
    const int probes = probe.probes;
    const int stores = speedStores;
    clock.advance(15s);
    // The tunnel they measured is gone: nothing of theirs reaches the counters, the speed or
    // the health ladder.
    EXPECT_EQ(poll.counters().tickCount, 18);
    EXPECT_EQ(speedStores, stores);
    EXPECT_EQ(engine.takeLines(), QStringList {});
    EXPECT_EQ(probe.probes, probes);
    EXPECT_EQ(totals.requests, 20);
}
