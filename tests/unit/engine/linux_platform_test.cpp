/*
 * Runs one whole session of the engine with the real Linux pieces over an in-memory process
 * runner: start-up clean-up, connect, disconnect. The fixture sets the desktop variable, builds
 * the engine on temporary folders and restores the variable afterwards. The test then inspects the
 * recorded calls and the launched core, so a tool from another system or an unexpected clean-up
 * would show.
 */
#include "desktop_tools_fixture.h"
#include "engine/desktop_vpn.h"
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
        // Set before the platform pieces are made, so they see GNOME whenever they look. The
        // variable belongs to the whole process, which is why the destructor has to put it back.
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
        // Null stands for a variable that was not set at all, so it is removed instead of being
        // left behind with an empty value.
        if (savedDesktop.isNull())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
    }

    // Advances 30 s of manual time and expects the task to have ended by then. An ASSERT here
    // leaves only this helper, so the calling test goes on after a failure.
    void runToEnd(QCoro::Task<> task)
    {
        TaskProbe<> probe(std::move(task));
        clock.advance(30s);
        ASSERT_TRUE(probe.done());
        ASSERT_FALSE(probe.failed());
    }

    // Member initializers run before the constructor's body, so this holds the value from before
    // the fixture changed it.
    QByteArray savedDesktop
        = qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP") ? qgetenv("XDG_CURRENT_DESKTOP") : QByteArray();
    QTemporaryDir dataDir;
    QTemporaryDir binDir;
    QStringList addresses;
    MemoryPreferences preferences;
    ConnectionValues values;
    // Declared last and so destroyed first, while the folders, values and preferences it refers to
    // still exist.
    std::unique_ptr<DesktopVpn> vpn;
};

} // namespace

TEST_F(LinuxPlatformTest, AStartAConnectAndADisconnectRunNoWindowsToolAndWarnNothing)
{
    runToEnd(vpn->cleanupStale());
    runToEnd(vpn->connect({ QStringLiteral("vless://one") }));
    ASSERT_EQ(values.status.value(), status::kConnected);
    // A finished connect does not mean that the proxy has been switched, so the test waits for
    // that separately before it reads the desktop's mode.
    runToEnd(vpn->waitProxySettled());
    EXPECT_EQ(gnomeMode(), QStringLiteral("'manual'"));
    runToEnd(vpn->disconnect());
    runToEnd(vpn->waitProxySettled());
    EXPECT_EQ(gnomeMode(), QStringLiteral("'none'"));
    EXPECT_EQ(values.status.value(), status::kDisconnected);

    // The desktop's proxy tool, and tarn-netclean beside the program for a killed core's rules.
    const QString netclean = QDir(binDir.path()).filePath(QStringLiteral("tarn-netclean"));
    for (const ProcessCall& call : runner.calls)
        EXPECT_TRUE(call.program == QStringLiteral("gsettings") || call.program == netclean)
            << call.program.toStdString();
    // One call with an empty argument list. Connect and disconnect must add none.
    EXPECT_EQ(runner.callsTo(netclean), std::vector<QStringList> { QStringList() })
        << "the start-up clean-up, and only that, removes a killed core's rules";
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
    // Not running and terminated together show that the disconnect ended the core, rather than the
    // core exiting by itself.
    EXPECT_FALSE(runner.children[0]->running());
    EXPECT_TRUE(runner.children[0]->terminated);
}
