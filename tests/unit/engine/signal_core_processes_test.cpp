// The core's processes on Linux: SIGTERM first and SIGKILL only after it failed for 3 s, then
// tarn-netclean; the orphans of a /proc tree the test lays out over real child processes.
#ifdef __linux__

#include "captured_warnings.h"
#include "engine/signal_core_processes.h"
#include "fake_process_runner.h"
#include "manual_clock.h"
#include "started_core.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kBinDir = QStringLiteral("/opt/tarn");
const QString kCorePath = QStringLiteral("/opt/tarn/tarn-core");
const QString kNetclean = QStringLiteral("/opt/tarn/tarn-netclean");

class SignalCoreProcessesTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeChildProcess> startCore() { return startCoreThrough(cores, runner); }
    QString engineWarnings() const { return warnings.in(QStringLiteral("tarn.engine")).join(u'\n'); }

    // Lets the event loop deliver the processes' ends until the condition holds (5 s at most).
    static bool pumpUntil(const std::function<bool()>& done)
    {
        QElapsedTimer spent;
        spent.start();
        while (!done() && spent.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    ManualClock clock;
    FakeProcessRunner runner { clock };
    CapturedWarnings warnings;
    QTemporaryDir proc;
    // Needs the clock, the runner and the directory above it to exist already. The empty temporary
    // directory stands in for /proc, so a sweep sees only the entries a test has laid out and not
    // the machine's processes.
    SignalCoreProcesses cores { clock, runner, kBinDir, proc.path() };
};

TEST_F(SignalCoreProcessesTest, ACoreThatEndsOnSigtermIsNeitherKilledNorCleanedAfter)
{
    const auto core = startCore();
    // The fake core ends on SIGTERM unless told otherwise, so the stop must finish without the
    // clock moving at all.
    TaskProbe<> stop(cores.stop(core));
    EXPECT_TRUE(core->terminated);
    EXPECT_TRUE(stop.done());
    EXPECT_FALSE(core->killed);
    EXPECT_TRUE(runner.callsTo(kNetclean).empty());
    EXPECT_TRUE(engineWarnings().isEmpty()) << engineWarnings().toStdString();
}

TEST_F(SignalCoreProcessesTest, ACoreDeafToSigtermIsKilledAfterThreeSecondsAndItsRulesRemoved)
{
    const auto core = startCore();
    // Has to be set before the stop, which sends SIGTERM straight away. From there the core is
    // still alive at 2999 ms and killed at 3000 ms.
    core->exitsOnTerminate = false;
    TaskProbe<> stop(cores.stop(core));
    EXPECT_TRUE(core->terminated);
    clock.advance(2999ms);
    EXPECT_FALSE(core->killed) << "killed before its 3 s were up: it would leave its rules behind";
    EXPECT_TRUE(runner.callsTo(kNetclean).empty());
    clock.advance(1ms);
    EXPECT_TRUE(core->killed);
    ASSERT_TRUE(stop.done());
    // One inner empty list means exactly one run with no arguments.
    EXPECT_EQ(runner.callsTo(kNetclean), std::vector<QStringList>({ QStringList() }))
        << "the rules a killed core leaves are removed, its adapter is not asked for";
    EXPECT_TRUE(engineWarnings().contains(QStringLiteral("SIGTERM"))) << engineWarnings().toStdString();
}

// A real child of the test, which the laid-out /proc tree shows as whatever the case needs.
class Orphan {
public:
    // ignoreTerm: it ignores SIGTERM, as a hung core does.
    explicit Orphan(bool ignoreTerm)
    {
        // The exec replaces the shell with sleep under the same pid, so a signal sent to pid()
        // reaches the process that is watched, and no sleep is left behind a dead shell.
        m_process.start(QStringLiteral("sh"),
            { QStringLiteral("-c"),
                ignoreTerm ? QStringLiteral("trap '' TERM; exec sleep 300")
                           : QStringLiteral("exec sleep 300") });
        // Blocks until the child exists; before that pid() would give 0 and the /proc entry would
        // be laid for the wrong number.
        m_process.waitForStarted();
    }
    ~Orphan()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // On Linux this is SIGKILL, which the trap cannot ignore, so the deaf orphan ends here
            // as well. The wait then reaps the child.
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    qint64 pid() const { return m_process.processId(); }
    // QProcess notices the child's end while events are processed, so this can still say true just
    // after the death; pump the event loop before relying on it.
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // A SIGTERM ignored by sh before the exec is still ignored by sleep: wait for the exec.
    bool execed() const
    {
        // Reads the machine's real /proc, not the test's tree. The name is that of the shell until
        // the exec has happened.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid()));
        return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep";
    }

private:
    QProcess m_process;
};

class OrphanSweep : public SignalCoreProcessesTest {
protected:
    // The entry of pid in the test's /proc tree: its real uid and its command line.
    void lay(qint64 pid, uint uid, const QString& argv0)
    {
        const QString entry = proc.filePath(QString::number(pid));
        // A fatal assertion in a helper returns from the helper only; the test that called it
        // carries on, marked as failed.
        ASSERT_TRUE(QDir().mkpath(entry));
        QFile status(entry + QStringLiteral("/status"));
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        status.write(
            QStringLiteral("Name:\ttarn-core\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t%1\t%1\t%1\t%1\n")
                .arg(uid)
                .toUtf8());
        QFile commandLine(entry + QStringLiteral("/cmdline"));
        ASSERT_TRUE(commandLine.open(QIODevice::WriteOnly));
        // The explicit length is needed because the literal contains NULs and would otherwise be
        // cut at the first one. It counts 1 + 3 + 1 + 2 + 1 + 23 + 1 = 32 bytes: the NUL closing
        // argv0, then three arguments, each with its own NUL. Change it together with the text.
        commandLine.write(argv0.toUtf8() + QByteArray("\0run\0-c\0/data/tarn_singbox.json\0", 32));
    }

    const uint self = ::getuid();
};

TEST_F(OrphanSweep, EndsOurOwnCoresOnlyAndKillsOnlyWhatOutlivesSigterm)
{
    Orphan ours(false), deaf(true), otherProgram(false), otherUser(false);
    // Only the deaf one needs waiting for: without its trap in place SIGTERM would end it early,
    // while the others may die as sh or as sleep alike.
    ASSERT_TRUE(pumpUntil([&] { return deaf.execed(); }));
    lay(ours.pid(), self, kCorePath);
    lay(deaf.pid(), self, kCorePath);
    // Same file name in another directory, so matching on the name alone would end it.
    lay(otherProgram.pid(), self, QStringLiteral("/usr/bin/tarn-core"));
    // The child really runs under the test's own uid, so a signal to it would succeed; only the
    // uid in its status entry can spare it.
    lay(otherUser.pid(), self + 1, kCorePath);
    // This very process, and one that has gone since the tree was read.
    lay(QCoreApplication::applicationPid(), self, kCorePath);
    {
        // Leaving the block kills and reaps this child, while its entry stays in the tree.
        Orphan gone(false);
        lay(gone.pid(), self, kCorePath);
    }

    TaskProbe<> sweep(cores.stopOrphans());
    // Real time passes here but the manual clock does not, so the deaf orphan's 3 s have not begun
    // to run out.
    EXPECT_TRUE(pumpUntil([&] { return !ours.running(); })) << "our orphan did not end on SIGTERM";
    EXPECT_TRUE(deaf.running());
    EXPECT_FALSE(sweep.done());
    clock.advance(2999ms);
    // Delivers a death that came too early, which running() would otherwise not show yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(deaf.running()) << "killed before its 3 s were up";
    EXPECT_TRUE(runner.callsTo(kNetclean).empty());

    clock.advance(1ms);
    EXPECT_TRUE(pumpUntil([&] { return !deaf.running() && sweep.done(); }));
    EXPECT_EQ(runner.callsTo(kNetclean), std::vector<QStringList>({ QStringList() }));
    EXPECT_TRUE(otherProgram.running()) << "a process of another program was ended";
    EXPECT_TRUE(otherUser.running()) << "another user's core was ended";
}

TEST_F(OrphanSweep, OrphansThatEndOnSigtermNeedNoCleaning)
{
    Orphan first(false), second(false);
    lay(first.pid(), self, kCorePath);
    lay(second.pid(), self, kCorePath);
    TaskProbe<> sweep(cores.stopOrphans());
    // The clock is never advanced, so the sweep has to finish on the orphans' own ends and not on
    // its 3 s limit.
    EXPECT_TRUE(pumpUntil([&] { return sweep.done(); }));
    EXPECT_FALSE(first.running());
    EXPECT_FALSE(second.running());
    EXPECT_TRUE(runner.callsTo(kNetclean).empty());
    EXPECT_TRUE(engineWarnings().isEmpty()) << engineWarnings().toStdString();
}

TEST_F(OrphanSweep, NoOrphansNoWait)
{
    TaskProbe<> sweep(cores.stopOrphans());
    EXPECT_TRUE(sweep.done());
    EXPECT_TRUE(runner.calls.empty());
}

} // namespace

#endif
