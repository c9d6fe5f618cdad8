#include "desktop_tools_fixture.h"
#include "engine/desktop_vpn.h"
#include "engine/interim_linux_pieces.h"
#include "engine/linux_platform.h"
#include "fixed_core_config.h"
#include "memory_preferences.h"
#include "task_probe.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// The Linux pieces as the composition root makes them, on a GNOME session, over the in-memory
// runner (the desktop's tools answer as in DesktopToolsTest).
class LinuxPlatformTest : public DesktopToolsTest {
protected:
    LinuxPlatformTest()
    {
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        vpn = std::make_unique<DesktopVpn>(DesktopVpnDeps {
            .clock = clock,
            .preferences = preferences,
            .values = values,
            .config = fixedCoreConfig(),
            .linksToConnect = [] { return QStringList { QStringLiteral("vless://one") }; },
            .appSupportDir = [this] { return dataDir.path(); },
            .platform = linuxDesktopPlatform(clock, runner, binDir.path(), [this] { return addresses; }),
        });
    }
    ~LinuxPlatformTest() override
    {
        if (savedDesktop.isNull())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
    }

    void runToEnd(QCoro::Task<> task)
    {
        TaskProbe<> probe(std::move(task));
        clock.advance(30s);
        ASSERT_TRUE(probe.done());
        ASSERT_FALSE(probe.failed());
    }

    QByteArray savedDesktop
        = qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP") ? qgetenv("XDG_CURRENT_DESKTOP") : QByteArray();
    QTemporaryDir dataDir;
    QTemporaryDir binDir;
    QStringList addresses;
    MemoryPreferences preferences;
    ConnectionValues values;
    std::unique_ptr<DesktopVpn> vpn;
};

} // namespace

TEST_F(LinuxPlatformTest, AStartAConnectAndADisconnectRunNoWindowsToolAndWarnNothing)
{
    runToEnd(vpn->cleanupStale());
    runToEnd(vpn->connect({ QStringLiteral("vless://one") }));
    ASSERT_EQ(values.status.value(), status::kConnected);
    runToEnd(vpn->waitProxySettled());
    EXPECT_EQ(gnomeMode(), QStringLiteral("'manual'"));
    runToEnd(vpn->disconnect());
    runToEnd(vpn->waitProxySettled());
    EXPECT_EQ(gnomeMode(), QStringLiteral("'none'"));
    EXPECT_EQ(values.status.value(), status::kDisconnected);

    for (const ProcessCall& call : runner.calls)
        EXPECT_EQ(call.program, QStringLiteral("gsettings"));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
    // The core itself: its file beside the program, run there, on the configuration.
    ASSERT_EQ(runner.children.size(), 1u);
    const ProcessSpec& launch = runner.children[0]->launch();
    EXPECT_EQ(launch.program, QDir(binDir.path()).filePath(QStringLiteral("tarn-core")));
    EXPECT_EQ(launch.arguments,
        (QStringList { QStringLiteral("run"), QStringLiteral("-c"),
            dataDir.filePath(QStringLiteral("tarn_singbox.json")) }));
    EXPECT_EQ(launch.workingDirectory, binDir.path());
    EXPECT_EQ(launch.addedEnvironment.size(), 2);
    EXPECT_FALSE(runner.children[0]->running());
    EXPECT_TRUE(runner.children[0]->terminated);
}

TEST_F(DesktopToolsTest, TheInterimCoreStopAsksTheCoreToEndAndWaitsForItAWhile)
{
    TerminatingCoreProcesses cores(clock, runner, QStringLiteral("/opt/tarn"));
    TaskProbe<std::shared_ptr<ChildProcess>> started(cores.start(QStringLiteral("/tmp/c.json"), {}));
    ASSERT_TRUE(started.done());
    const auto core = runner.lastChild();
    core->exitsOnTerminate = false; // busy taking its routes down
    TaskProbe<> stop(cores.stop(started.result()));
    EXPECT_TRUE(core->terminated);
    clock.advance(2999ms);
    EXPECT_FALSE(stop.done());
    clock.advance(1ms);
    EXPECT_TRUE(stop.done());

    TaskProbe<> orphans(cores.stopOrphans());
    EXPECT_TRUE(orphans.done() && !orphans.failed());
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(DesktopToolsTest, TheInterimAdaptersFindTheCoresAddressAndRemoveNothing)
{
    QStringList addresses { QStringLiteral("10.0.0.2") };
    AddressOnlyTunnelAdapters adapters([&addresses] { return addresses; });
    EXPECT_FALSE(adapters.present());
    addresses << QStringLiteral("172.19.0.5");
    EXPECT_TRUE(adapters.present());
    for (const bool includeActive : { false, true }) {
        TaskProbe<> removal(adapters.removeStale(includeActive));
        EXPECT_TRUE(removal.done() && !removal.failed());
    }
    EXPECT_TRUE(runner.calls.empty());
    AddressOnlyTunnelAdapters unlistable([]() -> QStringList { throw std::runtime_error("no netlink"); });
    EXPECT_FALSE(unlistable.present());
    EXPECT_EQ(warnings().size(), 1);
}
