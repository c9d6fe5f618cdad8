// The other instances on Linux: found in a /proc tree by owner and executable, and ended with
// real signals.
#ifndef _WIN32

#include "startup/instance_killer_linux.h"

#include "core/clock.h"
#include "task_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A /proc of its own: each process a folder with its status and its exe link.
class FakeProc {
public:
    void add(pid_t pid, uid_t realUid, const QString& exe, qulonglong startTicks = 0)
    {
        const QString dir = root.filePath(QString::number(pid));
        QDir().mkpath(dir);
        QFile status(dir + "/status");
        EXPECT_TRUE(status.open(QIODevice::WriteOnly));
        status.write(
            QStringLiteral("Name:\ttarn_vpn\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t%1\t0\t0\t0\n")
                .arg(realUid)
                .toUtf8());
        if (!exe.isEmpty())
            QFile::link(exe, dir + "/exe");
        // The name in parentheses may hold both spaces and parentheses.
        QFile stat(dir + "/stat");
        EXPECT_TRUE(stat.open(QIODevice::WriteOnly));
        stat.write(
            QStringLiteral("%1 (tarn vpn) (x)) S 1 %1 %1 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 %2 1000 50\n")
                .arg(pid)
                .arg(startTicks)
                .toUtf8());
    }
    QString path() const { return root.path(); }

    QTemporaryDir root;
};

TEST(OtherInstances, OnlyTheUsersOwnOlderCopiesOfThisExecutable)
{
    QTemporaryDir install;
    const QString program = install.filePath("tarn_vpn");
    const QString other = install.filePath("tarnctl");
    for (const QString& file : { program, other }) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const qulonglong ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const qulonglong own = 100 * ticksPerSecond; // started 100 s after boot
    FakeProc proc;
    proc.add(100, 1000, program, own); // ourselves
    proc.add(101, 1000, program); // another copy
    proc.add(102, 1001, program); // another user's
    proc.add(103, 1000, other); // another program
    proc.add(104, 1000, program + " (deleted)"); // started before an upgrade replaced the file
    proc.add(105, 1000, QString()); // its exe unreadable (a kernel thread, a capability holder)
    proc.add(106, 1000, program, own + 1); // a later start, handing its link over
    proc.add(107, 1000, program, own); // started in the same tick
    proc.add(108, 1000, program, own - 2 * ticksPerSecond); // 2 s earlier: may still be handing over
    proc.add(109, 1000, program, own - 4 * ticksPerSecond); // 4 s earlier
    QDir().mkpath(proc.root.filePath("self"));
    QDir().mkpath(proc.root.filePath("sys"));

    QList<pid_t> found = otherInstances(proc.path(), program, 100, 1000, 3s);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<pid_t> { 101, 104, 109 }));
    // Named by another path to the same file (a symbolic link to the install).
    const QString linked = install.filePath("link");
    QFile::link(program, linked);
    EXPECT_EQ(otherInstances(proc.path(), linked, 100, 1000, 3s).size(), 3);
}

// Real processes of one executable: a copy of `sleep` of the test's own, so that nothing else
// on the machine runs it; some of them deaf to SIGTERM.
class EndingInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        QProcess which;
        which.start("sh", { "-c", "readlink -f \"$(command -v sleep)\"" });
        ASSERT_TRUE(which.waitForFinished(5000));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(which.readAllStandardOutput()).trimmed(), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(2000);
        }
    }

    QProcess& start(bool ignoresTerm)
    {
        auto& process = *processes.emplace_back(std::make_unique<QProcess>());
        // An ignored signal stays ignored across exec.
        const QString run = "exec \"" + program + "\" 30";
        process.start("sh", { "-c", ignoresTerm ? "trap '' TERM; " + run : run });
        EXPECT_TRUE(process.waitForStarted(5000));
        // Until sh has exec'd, the process is not yet the program.
        const QString exe = QStringLiteral("/proc/%1/exe").arg(process.processId());
        for (int i = 0; i < 200 && QFile::symLinkTarget(exe) != program; ++i)
            ::usleep(5000);
        // The next one starts at a later tick of the kernel's clock.
        ::usleep(30000);
        return process;
    }

    QTemporaryDir dir;
    const QString program = dir.filePath("tarn_vpn");
    std::vector<std::unique_ptr<QProcess>> processes;
    SystemClock clock;
};

TEST_F(EndingInstances, TheOlderOnesAreAskedFirstAndOnlyTheDeafOnesKilledAfterTheWait)
{
    QProcess& polite = start(false);
    QProcess& deaf = start(true);
    QProcess& self = start(false); // stands for this process
    QProcess& later = start(false); // a second start, handing over

    QElapsedTimer spent;
    spent.start();
    waitForTask(endOtherInstances(clock, program, pid_t(self.processId()), 500ms, 0ms));
    EXPECT_GE(spent.elapsed(), 450) << "the deaf one was given its time";

    // A crashed process's exit code is the signal that ended it.
    const auto ended = [](QProcess& process) {
        return process.state() == QProcess::NotRunning || process.waitForFinished(2000);
    };
    ASSERT_TRUE(ended(polite));
    EXPECT_EQ(polite.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(polite.exitCode(), SIGTERM);
    ASSERT_TRUE(ended(deaf));
    EXPECT_EQ(deaf.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(deaf.exitCode(), SIGKILL);
    EXPECT_EQ(self.state(), QProcess::Running);
    EXPECT_EQ(later.state(), QProcess::Running);
}

TEST_F(EndingInstances, NoOlderInstanceMeansNoWait)
{
    QProcess& self = start(false);
    start(true);
    QElapsedTimer spent;
    spent.start();
    waitForTask(endOtherInstances(clock, program, pid_t(self.processId()), 5s, 0ms));
    EXPECT_LT(spent.elapsed(), 1000);
}

} // namespace

#endif
