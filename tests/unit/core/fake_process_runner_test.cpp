#include "fake_process_runner.h"
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// What the engine's assertions about outside tools lean on: a run past its limit is killed
// or left going on exactly as it asked, and a slow taskkill that was killed ends nothing.
TEST(FakeProcessRunner, ARunPastItsLimitIsKilledOrLeftRunningAsItAsked)
{
    struct Case {
        const char* name;
        bool hang;
        std::chrono::milliseconds takes;
        OnTimeout onTimeout;
        bool killed; // at the limit of 10 s
        bool runningAfterLimit; // at 12 s
        bool targetEnded; // the core named by the taskkill, at 30 s
    };
    const Case cases[] = {
        { "slow, killed", false, 20s, OnTimeout::Kill, true, false, false },
        { "slow, left running", false, 20s, OnTimeout::LeaveRunning, false, true, true },
        // A hanging taskkill acts at once, like the real one that hangs after its work.
        { "hanging, killed", true, 0s, OnTimeout::Kill, true, false, true },
        { "hanging, left running", true, 0s, OnTimeout::LeaveRunning, false, true, true },
        { "quick enough", false, 10s, OnTimeout::Kill, false, false, true },
    };
    for (const Case& c : cases) {
        ManualClock clock;
        FakeProcessRunner runner(clock);
        TaskProbe<std::shared_ptr<ChildProcess>> started(
            runner.start(ProcessSpec { .program = "tarn-core" }, {}));
        const auto core = runner.lastChild();
        runner.reply = [&](const ProcessCall&) {
            FakeReply reply;
            reply.hang = c.hang;
            reply.takes = c.takes;
            return reply;
        };
        const QStringList kill { "/F", "/T", "/PID", QString::number(core->pid()) };
        TaskProbe<ProcessResult> run(runner.run("taskkill", kill, 10s, c.onTimeout));
        const ProcessCall asked { "taskkill", kill, 10s, c.onTimeout };
        EXPECT_EQ(runner.calls, std::vector<ProcessCall> { asked }) << c.name;
        clock.advance(9999ms);
        EXPECT_FALSE(run.done()) << c.name;
        clock.advance(1ms);
        ASSERT_TRUE(run.done()) << c.name;
        EXPECT_EQ(run.result().finished, !c.killed && !c.runningAfterLimit) << c.name;
        EXPECT_EQ(
            runner.killedAtLimit, c.killed ? std::vector<ProcessCall> { asked } : std::vector<ProcessCall> {})
            << c.name;
        clock.advance(2s);
        EXPECT_EQ(runner.leftRunning(),
            c.runningAfterLimit ? std::vector<ProcessCall> { asked } : std::vector<ProcessCall> {})
            << c.name;
        clock.advance(18s);
        runner.releaseHung();
        EXPECT_TRUE(runner.leftRunning().empty()) << c.name;
        EXPECT_EQ(!core->running(), c.targetEnded) << c.name;
    }
}

} // namespace
