#include "core/generation.h"
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// When a pause taken on a generation ends, and what it answers: a pause that no longer
// matters must not hold its task (and the flags the task keeps) until its full time.
TEST(GenerationPause, EndsAtOnceWhenRaisedAndAtItsTimeOtherwise)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> raisedAt; // from the pause's start; negative: before
        std::chrono::milliseconds endsAt;
        bool current;
    };
    const Case cases[] = {
        { "raised before the pause", -1ms, 0ms, false },
        { "raised during the pause", 300ms, 300ms, false },
        { "raised as the pause starts", 0ms, 0ms, false },
        { "never raised", std::nullopt, 2s, true },
        { "raised after the pause", 2500ms, 2s, true },
    };
    for (const Case& c : cases) {
        ManualClock clock;
        Generation generation;
        const quint64 remembered = generation.value();
        if (c.raisedAt && *c.raisedAt < 0ms)
            ++generation;
        TaskProbe<bool> pause(generation.pause(clock, 2s, remembered));
        if (c.raisedAt && *c.raisedAt == 0ms)
            ++generation;
        // The clock walks in 1 ms steps; the raise comes at its moment.
        std::chrono::milliseconds elapsed { 0 };
        while (!pause.done() && elapsed < 5s) {
            clock.advance(1ms);
            elapsed += 1ms;
            if (c.raisedAt == elapsed)
                ++generation;
        }
        ASSERT_TRUE(pause.done()) << c.name;
        EXPECT_EQ(elapsed.count(), c.endsAt.count()) << c.name << ": when the pause ended";
        EXPECT_EQ(pause.result(), c.current) << c.name;
        EXPECT_EQ(clock.activeTimers(), 0u) << c.name << ": the pause's timer outlived it";
    }
}

// Every pause taken on the old value ends with one raise; a pause taken on the new one is
// not disturbed by it.
TEST(GenerationPause, ARaiseEndsEveryPauseOnTheOldValueOnly)
{
    ManualClock clock;
    Generation generation;
    const quint64 old = generation.value();
    TaskProbe<bool> first(generation.pause(clock, 2s, old));
    TaskProbe<bool> second(generation.pause(clock, 800ms, old));
    const quint64 current = ++generation;
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_FALSE(first.result());
    EXPECT_FALSE(second.result());
    TaskProbe<bool> fresh(generation.pause(clock, 800ms, current));
    clock.advance(799ms);
    EXPECT_FALSE(fresh.done());
    clock.advance(1ms);
    ASSERT_TRUE(fresh.done());
    EXPECT_TRUE(fresh.result());
}

} // namespace
