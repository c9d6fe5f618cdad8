/*
 * Checks how the core is launched, stopped by its process id and swept by its image name, with
 * taskkill played by a fake runner and time moved by hand. A test starts a core through the object
 * under test, sets how the core and the tool will behave, and then asks for the stop or the sweep.
 * That order matters, because the request acts at once. The results are read from the recorded
 * taskkill calls, the state of the fake core and the engine's warnings.
 */
#include "captured_warnings.h"
#include "engine/taskkill_core_processes.h"
#include "started_core.h"
#include "task_probe.h"
#include "windows_tools_fixture.h"

#include <QDir>
#include <QFileInfo>

namespace {

class TaskkillCoreProcessesTest : public WindowsToolsTest {
protected:
    std::shared_ptr<FakeChildProcess> startCore() { return startCoreThrough(cores, runner); }
    QString engineWarnings() const
    {
        return warnings.in(QStringLiteral("tarn.engine")).join(QLatin1Char('\n'));
    }

    CapturedWarnings warnings;
    // The clock and the runner come from the base fixture, so they exist before this member is
    // built.
    TaskkillCoreProcesses cores { clock, runner, QStringLiteral("/opt/tarn") };
};

// /IM selects by image name, as no process id is known for an orphan; /F forces the end and /T
// takes the child processes too.
const QStringList kOrphanKill { QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/IM"),
    QStringLiteral("tarn-core.exe") };

} // namespace

TEST_F(TaskkillCoreProcessesTest, StartsTheCoreBesideTheProgramOnTheConfigurationFile)
{
    const auto core = startCore();
    ASSERT_TRUE(core);
    const ProcessSpec& launch = core->launch();
    EXPECT_EQ(QFileInfo(launch.program).absolutePath(), QStringLiteral("/opt/tarn"));
    // Only the start of the name is compared, so it holds with or without an .exe suffix.
    EXPECT_TRUE(QFileInfo(launch.program).fileName().startsWith(QStringLiteral("tarn-core")));
    EXPECT_EQ(launch.arguments,
        (QStringList {
            QStringLiteral("run"), QStringLiteral("-c"), QStringLiteral("/data/tarn_singbox.json") }));
    EXPECT_EQ(launch.workingDirectory, QStringLiteral("/opt/tarn"));
}

TEST_F(TaskkillCoreProcessesTest, StopEndsTheCoreByItsIdAndWaitsUntilItIsGone)
{
    const auto core = startCore();
    core->exitsOnTerminate = false; // only the kill of its tree ends it, 2 s later
    slowTools(2s);
    TaskProbe<> stop(cores.stop(core));
    // Both the polite request and the taskkill go out before the clock moves; the 2 s are spent
    // waiting for the result.
    EXPECT_TRUE(core->terminated);
    EXPECT_EQ(runner.callsTo(QStringLiteral("taskkill")),
        (std::vector<QStringList> { { QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/PID"),
            QString::number(core->pid()) } }));
    clock.advance(1999ms);
    EXPECT_FALSE(stop.done());
    clock.advance(1ms);
    EXPECT_TRUE(stop.done());
    EXPECT_FALSE(core->running());
}

TEST_F(TaskkillCoreProcessesTest, ACoreThatWillNotEndHoldsTheStopThreeSecondsAndNoLonger)
{
    // taskkill no longer ends the fake core, so the stop can finish only by reaching its limit:
    // pending at 2999 ms, done at 3000 ms.
    runner.actOutTaskkill = false;
    // The false pass must come first: warnings are not cleared between passes, so one left by the
    // missing tool would break the check that the other pass has none.
    for (const bool taskkillMissing : { false, true }) {
        SCOPED_TRACE(taskkillMissing);
        runner.reply
            = [taskkillMissing](const ProcessCall&) { return FakeReply { .failToStart = taskkillMissing }; };
        const auto core = startCore();
        core->exitsOnTerminate = false;
        TaskProbe<> stop(cores.stop(core));
        clock.advance(2999ms);
        EXPECT_FALSE(stop.done());
        clock.advance(1ms);
        EXPECT_TRUE(stop.done() && !stop.failed());
        EXPECT_EQ(engineWarnings().contains(QStringLiteral("ending the core failed")), taskkillMissing);
        // Neither the request nor the tool ended this core, so the test does it before the next
        // pass starts another.
        core->exit(1);
    }
}

TEST_F(TaskkillCoreProcessesTest, OrphansAreEndedByImageNameAndAMissingToolFailsNothing)
{
    // A core started here serves as the orphan, since the sweep goes by name and not by who
    // started it.
    const auto core = startCore();
    TaskProbe<> stop(cores.stopOrphans());
    EXPECT_TRUE(stop.done());
    EXPECT_EQ(runner.callsTo(QStringLiteral("taskkill")), std::vector<QStringList> { kOrphanKill });
    EXPECT_FALSE(core->running());

    // From here the tool cannot start: the sweep must still complete without failing and leave
    // only a warning.
    runner.reply = [](const ProcessCall&) { return FakeReply { .failToStart = true }; };
    TaskProbe<> failed(cores.stopOrphans());
    EXPECT_TRUE(failed.done() && !failed.failed());
    EXPECT_TRUE(engineWarnings().contains(QStringLiteral("ending orphaned cores failed")));
}
