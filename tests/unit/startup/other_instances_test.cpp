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
    void add(pid_t pid, uid_t realUid, const QString& exe)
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
    }
    QString path() const { return root.path(); }

    QTemporaryDir root;
};

TEST(OtherInstances, OnlyTheUsersOwnCopiesOfThisExecutableOtherThanItself)
{
    QTemporaryDir install;
    const QString program = install.filePath("tarn_vpn");
    const QString other = install.filePath("tarnctl");
    for (const QString& file : { program, other }) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FakeProc proc;
    proc.add(100, 1000, program); // ourselves
    proc.add(101, 1000, program); // another copy
    proc.add(102, 1001, program); // another user's
    proc.add(103, 1000, other); // another program
    proc.add(104, 1000, program + " (deleted)"); // started before an upgrade replaced the file
    proc.add(105, 1000, QString()); // its exe unreadable (a kernel thread, a capability holder)
    QDir().mkpath(proc.root.filePath("self"));
    QDir().mkpath(proc.root.filePath("sys"));

    QList<pid_t> found = otherInstances(proc.path(), program, 100, 1000);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<pid_t> { 101, 104 }));
    // Named by another path to the same file (a symbolic link to the install).
    const QString linked = install.filePath("link");
    QFile::link(program, linked);
    EXPECT_EQ(otherInstances(proc.path(), linked, 100, 1000).size(), 2);
}

// Real processes of one executable: `sleep`, some of them deaf to SIGTERM.
class EndingInstances : public ::testing::Test {
protected:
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
        process.start("sh", { "-c", ignoresTerm ? "trap '' TERM; exec sleep 30" : "exec sleep 30" });
        EXPECT_TRUE(process.waitForStarted(5000));
        // Until sh has exec'd, the process is not yet sleep.
        const QString exe = QStringLiteral("/proc/%1/exe").arg(process.processId());
        for (int i = 0; i < 200 && !QFile::symLinkTarget(exe).endsWith("/sleep"); ++i)
            ::usleep(5000);
        return process;
    }

    // The file every copy runs.
    static QString which()
    {
        QProcess w;
        w.start("sh", { "-c", "readlink -f \"$(command -v sleep)\"" });
        w.waitForFinished(5000);
        return QString::fromUtf8(w.readAllStandardOutput()).trimmed();
    }

    std::vector<std::unique_ptr<QProcess>> processes;
    SystemClock clock;
};

TEST_F(EndingInstances, TheOthersAreAskedFirstAndOnlyTheDeafOnesKilledAfterTheWait)
{
    QProcess& self = start(false); // stands for this process
    QProcess& polite = start(false);
    QProcess& deaf = start(true);
    const QString sleep = which();

    QElapsedTimer spent;
    spent.start();
    waitForTask(endOtherInstances(clock, sleep, pid_t(self.processId()), 500ms));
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
}

TEST_F(EndingInstances, NoOtherInstanceMeansNoWait)
{
    QProcess& self = start(false);
    QElapsedTimer spent;
    spent.start();
    waitForTask(endOtherInstances(clock, which(), pid_t(self.processId()), 5s));
    EXPECT_LT(spent.elapsed(), 1000);
}

} // namespace

#endif
