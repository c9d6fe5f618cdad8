// The Linux guard's side of tarn-netguard: what it sends, how long it waits for the table, and
// that every way a hold can go wrong leaves no helper behind (the helper itself is tested
// against the kernel in tests/integration/netguard).
#include "captured_warnings.h"
#include "engine/helper_traffic_guard.h"
#include "fake_process_runner.h"
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The members build on each other in declaration order: the runner takes the clock, and the guard
// takes both. Destruction runs the other way, so the guard goes before the fakes it was given.
// Keep the clock first when adding members.
class HelperTrafficGuardTest : public ::testing::Test {
protected:
    ManualClock clock;
    FakeProcessRunner runner { clock };
    HelperTrafficGuard guard { clock, runner, QStringLiteral("/opt/tarn") };
    CapturedWarnings warnings;
};

} // namespace

TEST_F(HelperTrafficGuardTest, AHoldStartsTheHelperWithItsSettingsAndEndsWhenTheTableIsInPlace)
{
    // The probe runs the hold up to its first wait, so the helper must already have been started
    // when lastChild() is read on the next line.
    TaskProbe<> hold(guard.hold());
    const auto helper = runner.lastChild();
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->launch().program, QStringLiteral("/opt/tarn/tarn-netguard"));
    EXPECT_TRUE(helper->launch().arguments.isEmpty());
    ASSERT_TRUE(helper->launch().standardInput.has_value());
    const QByteArray settings = *helper->launch().standardInput;
    // The mark and the interface are pinned as the first two lines, while the ranges below may
    // come in whatever order.
    EXPECT_TRUE(settings.startsWith("mark 29793\ninterface tarn-tun\n")) << settings.toStdString();
    for (const char* range :
        { "direct 10.0.0.0/8\n", "direct 172.16.0.0/12\n", "direct 192.168.0.0/16\n", "direct fe80::/10\n" })
        EXPECT_TRUE(settings.contains(range)) << range;
    EXPECT_TRUE(settings.endsWith("\n\n")) << "the helper waits for the closing empty line";

    // 100 ms is well inside the 2000 ms limit that the silent case below measures, so a hold that
    // ends here would have ended without the helper's word.
    clock.advance(100ms);
    EXPECT_FALSE(hold.done()) << "the block is not in place before the helper says so";
    // The word comes in two pieces, as a pipe may deliver it. The guard has to join its input up
    // to the line end: neither "he" nor "ld\n" means anything alone.
    helper->emitStandardOutput("he");
    helper->emitStandardOutput("ld\n");
    EXPECT_TRUE(hold.done());

    TaskProbe<> again(guard.hold());
    EXPECT_TRUE(again.done());
    EXPECT_EQ(runner.children.size(), 1u) << "a hold while held starts no second helper";

    guard.lift();
    // Both ways of ending the helper are required of a lift: its input is closed and it is told to
    // terminate.
    EXPECT_TRUE(helper->inputClosed);
    EXPECT_TRUE(helper->terminated);
    EXPECT_TRUE(warnings.in(QStringLiteral("tarn.engine")).isEmpty());
}

TEST_F(HelperTrafficGuardTest, AHelperEndedFromOutsideIsStartedAgainByTheNextHold)
{
    TaskProbe<> hold(guard.hold());
    runner.lastChild()->emitStandardOutput("held\n");
    ASSERT_TRUE(hold.done());
    // No hold is waiting at this point, so the guard has to notice the exit by itself. If it still
    // believed the table held, the next hold would return at once, as in the test above, and the
    // count would stay at 1.
    runner.lastChild()->exit(-1); // killed by someone else: its table has gone with it
    TaskProbe<> again(guard.hold());
    EXPECT_EQ(runner.children.size(), 2u);
    EXPECT_TRUE(runner.lastChild()->running());
    guard.lift();
}

TEST_F(HelperTrafficGuardTest, EveryHoldThatCannotBlockEndsItsHelperAndSaysSoOnce)
{
    // A null before or helperDoes means there is nothing to do at that step. An endsWithin of 0 ms
    // means the hold must be done without the clock moving. The warning is compared as a prefix,
    // so the text after it is left open.
    struct Case {
        const char* name;
        std::function<void(FakeProcessRunner&)> before;
        std::function<void(FakeChildProcess&)> helperDoes;
        std::chrono::milliseconds endsWithin;
        const char* warning;
    };
    const Case cases[] = {
        { "no helper", [](FakeProcessRunner& r) { r.failStart = true; }, nullptr, 0ms,
            "traffic guard: the helper could not be started:" },
        { "refused by the kernel", nullptr,
            [](FakeChildProcess& h) {
                // The error text is sent before the exit, because the warning expected below
                // quotes it and is written when the hold ends.
                h.emitStandardError("tarn-netguard: the table could not be made: Operation not permitted\n");
                h.exit(1);
            },
            0ms,
            "traffic guard: the block could not be put in place: tarn-netguard: the table could not be "
            "made" },
        { "silent", nullptr, [](FakeChildProcess&) {}, 2000ms,
            "traffic guard: the block could not be put in place:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A runner and guard for each case keep failStart and the children from carrying over. The
        // warnings collector is the fixture's own and shared, hence the clear.
        FakeProcessRunner processes { clock };
        HelperTrafficGuard failing { clock, processes, QStringLiteral("/opt/tarn") };
        warnings.clear();
        if (c.before)
            c.before(processes);
        TaskProbe<> hold(failing.hold());
        if (c.helperDoes)
            c.helperDoes(*processes.lastChild());
        // For the silent helper this checks both sides of the limit: still waiting at 1999 ms,
        // done at 2000 ms.
        if (c.endsWithin > 0ms) {
            clock.advance(c.endsWithin - 1ms);
            EXPECT_FALSE(hold.done());
            clock.advance(1ms);
        }
        ASSERT_TRUE(hold.done());
        // A hold that could not block still ends normally, without an exception for its caller;
        // the trace it leaves is the one warning.
        EXPECT_FALSE(hold.failed());
        const QStringList lines = warnings.in(QStringLiteral("tarn.engine"));
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QString::fromLatin1(c.warning))) << lines[0].toStdString();
        // Either end is accepted: the refused helper exited by itself, the silent one has to be
        // terminated by the guard.
        for (const auto& helper : processes.children)
            EXPECT_TRUE(helper->terminated || !helper->running());
        // The next hold tries again.
        processes.failStart = false;
        TaskProbe<> next(failing.hold());
        // Exactly one running child shows both that the failure did not stop a new try and that
        // the earlier helper is not still running beside it.
        EXPECT_EQ(processes.runningChildren(), 1);
        failing.lift();
    }
}

TEST_F(HelperTrafficGuardTest, ALiftBeforeTheTableIsInPlaceEndsTheHelperAndTheHoldLeavesNothingHeld)
{
    TaskProbe<> hold(guard.hold());
    const auto helper = runner.lastChild();
    // The hold is still suspended here, so the lift has to end a helper that has never reported
    // its table.
    guard.lift();
    EXPECT_TRUE(helper->inputClosed);
    EXPECT_TRUE(helper->terminated);
    helper->emitStandardOutput("held\n"); // too late: the helper is on its way out
    // The hold must finish, or its caller would wait forever, but finishing must not count as
    // held. The next hold proves that by starting a second child.
    EXPECT_TRUE(hold.done());
    TaskProbe<> next(guard.hold());
    EXPECT_EQ(runner.children.size(), 2u) << "the lifted helper is not taken for a held one";
}
