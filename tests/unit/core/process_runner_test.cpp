/*
 * Starts real child processes and checks what the runner reports about them. Tests of run() look
 * at the collected result of a whole run; tests of start() follow a live child through its output
 * callbacks, its exit code and the shared flag from exited(). waitForTask brings each coroutine's
 * outcome back into the plain test body. Several checks depend on timing, so the sleeps inside the
 * children and the limits outside them have to be changed together.
 */
#include "core/process_runner.h"
#include "task_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The real runner against ordinary Debian programs; the time limits run on the system
// clock, so they are kept short.
class SystemProcessRunnerTest : public ::testing::Test {
protected:
    SystemClock clock;
    // Declared after the clock because it is built from it; members are destroyed in reverse, so
    // the clock also outlives the runner.
    std::unique_ptr<ProcessRunner> runner = makeSystemProcessRunner(clock);
};

TEST_F(SystemProcessRunnerTest, RunsByNameWithArgumentsVerbatimAndCapturesBothStreams)
{
    // Shell characters stay plain text: there is no shell in between.
    const QStringList arguments { QStringLiteral("-c"),
        QStringLiteral("printf '%s|' \"$@\"; echo err >&2; exit 3"), QStringLiteral("sh"),
        QStringLiteral("a b"), QStringLiteral("$HOME;*") };
    // With sh -c, the first word after the script becomes $0, so "sh" fills that place and "$@"
    // holds the last two. printf repeats its format for each of them, which gives "a b|$HOME;*|".
    const ProcessResult result = waitForTask(runner->run(QStringLiteral("sh"), arguments));
    // finished says that the program ended within its limit, not that it succeeded: exit code 3
    // counts as finished.
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, "a b|$HOME;*|");
    EXPECT_EQ(result.standardError, "err\n");
}

TEST_F(SystemProcessRunnerTest, MissingProgramThrowsStartError)
{
    // Covers a bare name that has to be looked up and a full path that does not exist, through
    // both run() and start().
    EXPECT_THROW(waitForTask(runner->run(QStringLiteral("tarn-no-such-tool"), {})), ProcessStartError);
    ProcessSpec launch { QStringLiteral("/nonexistent/tarn-core.exe"), {}, {}, {}, {} };
    EXPECT_THROW(waitForTask(runner->start(launch, {})), ProcessStartError);
}

TEST_F(SystemProcessRunnerTest, TimeLimitReleasesTheCallerAndKillsOnlyWhenAsked)
{
    for (const OnTimeout onTimeout : { OnTimeout::LeaveRunning, OnTimeout::Kill }) {
        // A new directory for each round, so the marker left by the first cannot satisfy the
        // second.
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("done"));
        // Writes the marker about a second after the limit has released the caller.
        const QStringList arguments { QStringLiteral("-c"), QStringLiteral("sleep 1; touch \"$0\""), marker };
        const auto began = std::chrono::steady_clock::now();
        const ProcessResult result
            = waitForTask(runner->run(QStringLiteral("sh"), arguments, 100ms, onTimeout));
        EXPECT_FALSE(result.finished);
        // The script sleeps for a full second, so returning before 900 ms shows that the caller
        // was let go at the 100 ms limit and did not wait for the script.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 900ms);
        // Generous: the machine may be busy with parallel tests.
        const auto settle = began + 4s;
        // When the script was left running, the loop ends as soon as the marker appears, after
        // about a second. When it was killed, the loop runs its full 4 s, to show that the marker
        // never comes.
        while (!QFile::exists(marker) && std::chrono::steady_clock::now() < settle) {
            QThread::msleep(50);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(QFile::exists(marker), onTimeout == OnTimeout::LeaveRunning);
    }
}

TEST_F(SystemProcessRunnerTest, ChildStreamsOutputAndReportsItsEnd)
{
    QTemporaryDir dir;
    ProcessSpec launch { QStringLiteral("sh"),
        { QStringLiteral("-c"), QStringLiteral("pwd; echo \"$TARN_X\" >&2; exit 7") }, dir.path(),
        { { QStringLiteral("TARN_X"), QStringLiteral("added") } }, {} };
    QByteArray out, err;
    // A value the script does not exit with, so a callback that never ran cannot pass for one.
    int reported = -100;
    const auto child = waitForTask(runner->start(launch,
        { [&](QByteArrayView b) { out += b.toByteArray(); },
            [&](QByteArrayView b) { err += b.toByteArray(); } }));
    EXPECT_GT(child->pid(), 0);
    child->onExit([&](int code) { reported = code; });
    waitForTask(OneShot::wait(child->exited()));
    // No events are processed between the wait and these checks, so the exit callback and the last
    // output must have arrived by the time exited() releases its waiter.
    EXPECT_EQ(reported, 7);
    EXPECT_EQ(child->exitCode(), 7);
    // The temporary directory may lie behind a symbolic link, so the resolved path is compared.
    EXPECT_EQ(out, QDir(dir.path()).canonicalPath().toUtf8() + "\n");
    EXPECT_EQ(err, "added\n");
}

TEST_F(SystemProcessRunnerTest, AChildGivenInputReadsItAndSeesItsEndOnlyWhenClosed)
{
    // Without input the child reads an empty standard input and ends at once.
    QByteArray out;
    // Both children write into the same buffer, so the exact comparison below also shows that the
    // first one printed nothing.
    const auto receive = [&](QByteArrayView b) { out += b.toByteArray(); };
    const auto silent
        = waitForTask(runner->start({ QStringLiteral("cat"), {}, {}, {}, {} }, { receive, {} }));
    EXPECT_TRUE(waitForTask(OneShot::waitFor(silent->exited(), clock, 5s)));

    const auto child = waitForTask(
        runner->start({ QStringLiteral("cat"), {}, {}, {}, QByteArray("mark 1\n\n") }, { receive, {} }));
    // cat has echoed its input by now but goes on reading until the pipe closes. Only closeInput()
    // gives it the end of input, after which it exits with 0.
    EXPECT_FALSE(waitForTask(OneShot::waitFor(child->exited(), clock, 300ms))) << "the pipe stays open";
    EXPECT_EQ(out, "mark 1\n\n");
    child->closeInput();
    EXPECT_TRUE(waitForTask(OneShot::waitFor(child->exited(), clock, 5s)));
    EXPECT_EQ(child->exitCode(), 0);
}

TEST_F(SystemProcessRunnerTest, TerminateEndsAChildAndTheWaitWithLimitSeesIt)
{
    const auto child
        = waitForTask(runner->start({ QStringLiteral("sleep"), { QStringLiteral("30") }, {}, {}, {} }, {}));
    // A wait that runs out gives false and leaves the child alone. The sleep would last 30 s, so
    // an end seen within 5 s is the work of terminate().
    EXPECT_FALSE(waitForTask(OneShot::waitFor(child->exited(), clock, 50ms)));
    child->terminate();
    EXPECT_TRUE(waitForTask(OneShot::waitFor(child->exited(), clock, 5s)));
    EXPECT_TRUE(child->hasExited());
}

TEST_F(SystemProcessRunnerTest, EndIsSeenByWhoeverHoldsTheFlagAfterTheHandleIsDropped)
{
    auto child
        = waitForTask(runner->start({ QStringLiteral("sleep"), { QStringLiteral("30") }, {}, {}, {} }, {}));
    // The flag and the pid are taken before the reset, since the handle is no longer there to ask
    // afterwards.
    const std::shared_ptr<OneShot> exited = child->exited();
    const qint64 pid = child->pid();
    child.reset();
    // The signal goes straight to the pid, and its success shows that the process had not been
    // reaped when the handle was dropped.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    // A waiter that is never released keeps its coroutine chain, and the process object, for
    // good.
    EXPECT_TRUE(waitForTask(OneShot::waitFor(exited, clock, 5s)));
}
