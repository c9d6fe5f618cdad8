/*
 * Checks that sleepers and periodic timers run only as a manual clock is advanced, and that a
 * sleeper woken inside a long jump sees its own due instant as now().
 */
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Holds references across the wait, so clock and log must outlive the task.
QCoro::Task<> sleepThenRecord(Clock& clock, std::chrono::milliseconds d, std::vector<Instant>& log)
{
    co_await clock.sleep(d);
    log.push_back(clock.now());
}
} // namespace

TEST(ManualClock, SleepersWakeInOrderAtTheirOwnInstants)
{
    ManualClock clock;
    const Instant start = clock.now();
    std::vector<Instant> log;
    // late starts first to show that waking follows due time, not start order.
    TaskProbe<> late(sleepThenRecord(clock, 4000ms, log));
    TaskProbe<> early(sleepThenRecord(clock, 400ms, log));
    clock.advance(399ms);
    EXPECT_TRUE(log.empty());
    clock.advance(10s);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], start + 400ms);
    EXPECT_EQ(log[1], start + 4000ms);
    EXPECT_EQ(clock.now(), start + 10399ms);
    EXPECT_TRUE(late.done() && early.done());
}

TEST(ManualClock, PeriodicTimerFirstTicksAfterOnePeriodAndStopsWhenDestroyed)
{
    ManualClock clock;
    int ticks = 0;
    auto timer = clock.every(1s, [&] { ++ticks; });
    clock.advance(999ms);
    EXPECT_EQ(ticks, 0);
    // 999 + 4001 ms makes 5 s, so five ticks.
    clock.advance(4001ms);
    EXPECT_EQ(ticks, 5);
    timer.reset();
    clock.advance(10s);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST(ManualClock, ATickMayCancelItsOwnTimer)
{
    ManualClock clock;
    int ticks = 0;
    // Declared before the callback, which resets it by reference on the second tick; the other
    // eight periods of the advance then pass without a tick.
    std::unique_ptr<PeriodicTimer> timer;
    timer = clock.every(1s, [&] {
        if (++ticks == 2)
            timer.reset();
    });
    clock.advance(10s);
    EXPECT_EQ(ticks, 2);
}
