// The privilege model against the kernel: nothing runs as root. The real core, run as uid 65534
// from a copy that carries cap_net_admin, brings its tunnel up and takes it down; without the
// capability, or on a nosuid mount, it cannot, and "tarnctl connect" refuses before starting it,
// with the text the window's toast shows. Each case runs in network and mount namespaces of its
// own, with a tun device node every user may open, as udev makes it on a desktop.
#include "linux_net.h"
#include "real_core.h"

#include "live_processes.h"
#include "model/core_privilege_gap.h"
#include "program_environment.h"
#include "ui/privilege_text.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace linuxnet;

const char kNamespaceMark[] = "TARN_UNPRIVILEGED_IN_NAMESPACE";
const QString kTun = QStringLiteral("tarn-tun");
const QStringList kNamespaces { QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--propagation"),
    QStringLiteral("private") };

// A mount of this namespace only; unmounted with the namespace.
bool mountHere(const QStringList& arguments)
{
    const ToolRun run = runTool(QStringLiteral("mount"), arguments);
    EXPECT_EQ(run.exitCode, 0) << "mount " << arguments.join(u' ').toStdString() << ": "
                               << run.output.toStdString();
    return run.exitCode == 0;
}

class UnprivilegedCore : public ::testing::Test {
protected:
    ~UnprivilegedCore() override
    {
        for (QProcess* process : { &core, &tarnctl }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        // The temporary folders go only once nothing is mounted on them (lazily: the kernel may
        // still hold the mount of a core that has just ended).
        for (const QString& mount : { QStringLiteral("/dev/net/tun"), devices.path(), nosuid.path() })
            runTool(QStringLiteral("umount"), { QStringLiteral("--lazy"), mount });
    }

    // True inside the test's own namespaces once they are set up; false in the parent (which
    // takes the verdict of the run inside) and when the set-up failed.
    bool inside()
    {
        if (!insidePrivateNamespaces(kNamespaceMark, kNamespaces))
            return false;
        setUpInside();
        return !HasFatalFailure();
    }
    // The network, a tun node open to everyone, a nosuid folder, and the configuration file.
    void setUpInside()
    {
        ASSERT_TRUE(setUpNetwork());
        ASSERT_TRUE(mountHere({ "-t", "tmpfs", "tmpfs", devices.path() }));
        ASSERT_EQ(runTool(QStringLiteral("mknod"), { "-m", "666", devices.filePath("tun"), "c", "10", "200" })
                      .exitCode,
            0);
        ASSERT_TRUE(mountHere({ "--bind", devices.filePath("tun"), "/dev/net/tun" }));
        ASSERT_TRUE(mountHere({ "-t", "tmpfs", "-o", "nosuid,mode=0755", "tmpfs", nosuid.path() }));
        QFile config(work.filePath(QStringLiteral("tarn_singbox.json")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(programConfig());
        config.close();
        ASSERT_TRUE(QFile::setPermissions(work.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        ASSERT_TRUE(QFile::setPermissions(config.fileName(), QFile::ReadOwner | QFile::ReadOther));
    }
    QString configPath() const { return work.filePath(QStringLiteral("tarn_singbox.json")); }

    void startCore(const QString& copy)
    {
        core.setProcessEnvironment(realcore::connectEnvironment());
        core.setProcessChannelMode(QProcess::MergedChannels);
        core.start(QStringLiteral("setpriv"),
            asNobody(copy, { QStringLiteral("run"), QStringLiteral("-c"), configPath() }));
        ASSERT_TRUE(core.waitForStarted());
    }
    // One line of the core's /proc status ("CapEff:\t…").
    QString statusLine(const QString& key) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(core.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(key.toLatin1() + ':'))
                return QString::fromLatin1(line);
        }
        return {};
    }

    // tarnctl beside a copy of the core in folder, and a home, all the user's own.
    void layOutTarnctl(const QString& folder, bool capableCore)
    {
        corePath = installCopy(*realcore::path(), folder, QStringLiteral("tarn-core"), capableCore);
        ASSERT_FALSE(corePath.isEmpty());
        ASSERT_FALSE(
            installCopy(QStringLiteral(TARNCTL_PATH), folder, QStringLiteral("tarnctl"), false).isEmpty());
        ASSERT_FALSE(installCopy(
            QStringLiteral(TARN_NETCLEAN_PATH), folder, QStringLiteral("tarn-netclean"), capableCore)
                         .isEmpty());
        ASSERT_TRUE(realcore::installRuleSets(folder));
        ASSERT_EQ(runTool(QStringLiteral("chown"), { "-R", "65534:65534", home.path() }).exitCode, 0);
        const QProcessEnvironment environment = fakeToolEnvironment(home,
            QStringLiteral(TARN_ENGINE_FAKE_TOOLS), folder, QFileInfo(QStringLiteral(TARNCTL_PATH)).path());
        tarnctl.setProcessEnvironment(environment);
        const QString program = QDir(folder).filePath(QStringLiteral("tarnctl"));
        QProcess import;
        import.setProcessEnvironment(environment);
        import.start(QStringLiteral("setpriv"),
            asNobody(program,
                { QStringLiteral("import"),
                    QStringLiteral("vless://"
                                   "11111111-2222-3333-4444-555555555555@127.0.0.1:24431?security=tls&sni=a."
                                   "example#A") }));
        ASSERT_TRUE(import.waitForFinished(30000));
        ASSERT_EQ(import.exitCode(), 0) << import.readAll().toStdString();
        tarnctl.start(QStringLiteral("setpriv"), asNobody(program, { QStringLiteral("connect") }));
        ASSERT_TRUE(tarnctl.waitForStarted());
    }
    // What the core wrote while tarnctl ran it.
    QString coreLog() const
    {
        QDirIterator found(
            home.path(), { QStringLiteral("singbox.log") }, QDir::Files, QDirIterator::Subdirectories);
        if (!found.hasNext())
            return QStringLiteral("(no core log)");
        QFile log(found.next());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // Reads tarnctl's output until it printed the line, ended, or the limit passed.
    bool waitForLine(const QString& line, int limitMs = 30000)
    {
        QElapsedTimer spent;
        spent.start();
        while (!out.split(u'\n').contains(line) && spent.elapsed() < limitMs
            && tarnctl.state() == QProcess::Running) {
            tarnctl.waitForReadyRead(100);
            out += QString::fromUtf8(tarnctl.readAllStandardOutput());
        }
        return out.split(u'\n').contains(line);
    }

    QTemporaryDir devices, nosuid, bin, work, home;
    QProcess core, tarnctl;
    QString corePath, out;
};

} // namespace

TEST_F(UnprivilegedCore, BringsItsTunnelUpWithNothingButCapNetAdmin)
{
    REQUIRE_REAL_CORE();
    if (!inside())
        return;

    startCore(installCopy(*realcore::path(), bin.path(), QStringLiteral("tarn-core"), true));
    ASSERT_TRUE(waitForLink(kTun, true)) << core.readAll().toStdString();
    EXPECT_EQ(statusLine(QStringLiteral("Uid")), QStringLiteral("Uid:\t65534\t65534\t65534\t65534"));
    EXPECT_EQ(statusLine(QStringLiteral("CapEff")), QStringLiteral("CapEff:\t0000000000001000"));
    EXPECT_EQ(rules(QStringLiteral("-4")).filter(QStringLiteral("9000:")).size(), 1)
        << rules(QStringLiteral("-4")).join(u'\n').toStdString();

    // Its own end takes everything down again.
    core.terminate();
    ASSERT_TRUE(core.waitForFinished(5000));
    EXPECT_TRUE(waitForLink(kTun, false));
    EXPECT_EQ(rules(QStringLiteral("-4")).size(), 3) << rules(QStringLiteral("-4")).join(u'\n').toStdString();
    EXPECT_TRUE(ipv6Answers());
}

TEST_F(UnprivilegedCore, CannotWithoutTheCapabilityOrOnANosuidMount)
{
    REQUIRE_REAL_CORE();
    if (!inside())
        return;
    const std::pair<const char*, QString> copies[] = {
        { "no capability", installCopy(*realcore::path(), bin.path(), QStringLiteral("tarn-core"), false) },
        { "nosuid", installCopy(*realcore::path(), nosuid.path(), QStringLiteral("tarn-core"), true) },
    };
    for (const auto& [what, copy] : copies) {
        ASSERT_FALSE(copy.isEmpty()) << what;
        startCore(copy);
        ASSERT_TRUE(core.waitForFinished(15000)) << what;
        const QString output = QString::fromUtf8(core.readAll());
        EXPECT_NE(core.exitCode(), 0) << what;
        EXPECT_TRUE(output.contains(QStringLiteral("operation not permitted")))
            << what << output.toStdString();
        EXPECT_FALSE(linkExists(kTun)) << what;
    }
}

TEST_F(UnprivilegedCore, TarnctlConnectsAsTheUserAndTakesItAllDownAgain)
{
    REQUIRE_REAL_CORE();
    if (!inside())
        return;
    layOutTarnctl(bin.path(), true);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForLine(QStringLiteral("CONNECTED")))
        << out.toStdString() << tarnctl.readAllStandardError().toStdString() << coreLog().toStdString();
    EXPECT_TRUE(linkExists(kTun));
    EXPECT_EQ(rules(QStringLiteral("-4")).filter(QStringLiteral("lookup 2022")).size(), 5)
        << rules(QStringLiteral("-4")).join(u'\n').toStdString();
    EXPECT_EQ(liveProcessesOf(corePath).size(), 1);

    ::kill(pid_t(tarnctl.processId()), SIGTERM);
    ASSERT_TRUE(tarnctl.waitForFinished(30000));
    out += QString::fromUtf8(tarnctl.readAllStandardOutput());
    EXPECT_EQ(tarnctl.exitCode(), 0) << tarnctl.readAllStandardError().toStdString();
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts).last(), QStringLiteral("DISCONNECTED"));
    EXPECT_TRUE(liveProcessesOf(corePath).isEmpty());
    EXPECT_FALSE(linkExists(kTun));
    EXPECT_EQ(rules(QStringLiteral("-4")).size(), 3) << rules(QStringLiteral("-4")).join(u'\n').toStdString();
    EXPECT_TRUE(ipv6Answers());
}

TEST_F(UnprivilegedCore, TarnctlRefusesToConnectWhenTheCoreCannotAndSaysWhatGrantsIt)
{
    REQUIRE_REAL_CORE();
    if (!inside())
        return;
    struct Case {
        const char* what;
        QString folder;
        bool capable;
        CorePrivilegeGap::Kind kind;
    };
    const Case cases[] = {
        { "no capability", bin.path(), false, CorePrivilegeGap::Kind::NoCapability },
        { "nosuid", nosuid.path(), true, CorePrivilegeGap::Kind::NosuidMount },
    };
    for (const Case& c : cases) {
        out.clear();
        layOutTarnctl(c.folder, c.capable);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(tarnctl.waitForFinished(15000)) << c.what;
        const QString refusal = QString::fromUtf8(tarnctl.readAllStandardError()).trimmed();
        EXPECT_EQ(tarnctl.exitCode(), 1) << c.what;
        // The window's text, as a console prints it: with ordinary spaces where the window keeps
        // words together.
        const QString expected = corePrivilegeText(
            CorePrivilegeGap { .kind = c.kind, .corePath = corePath, .mountPoint = nosuid.path() })
                                     .replace(QChar(0x00A0), QLatin1Char(' '));
        EXPECT_EQ(refusal, expected) << c.what;
        EXPECT_EQ(QString::fromUtf8(tarnctl.readAllStandardOutput()), QString())
            << c.what << ": a connect began";
        EXPECT_TRUE(liveProcessesOf(corePath).isEmpty()) << c.what;
        EXPECT_FALSE(linkExists(kTun)) << c.what;
    }
}
