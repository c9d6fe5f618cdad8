#include "desktop_tools_fixture.h"
#include "engine/desktop_system_proxy.h"
#include "engine/gsettings_proxy_setting.h"
#include "engine/kio_proxy_setting.h"
#include "task_probe.h"

#include <memory>

namespace {

const QStringList kGnomeOn { QStringLiteral("org.gnome.system.proxy.http host '127.0.0.1'"),
    QStringLiteral("org.gnome.system.proxy.http port 12434"),
    QStringLiteral("org.gnome.system.proxy.https host '127.0.0.1'"),
    QStringLiteral("org.gnome.system.proxy.https port 12434"),
    QStringLiteral("org.gnome.system.proxy mode 'manual'") };
const QString kGnomeOff = QStringLiteral("org.gnome.system.proxy mode 'none'");
const QStringList kKioOn { QStringLiteral("kwriteconfig5 httpProxy http://127.0.0.1 12434"),
    QStringLiteral("kwriteconfig5 httpsProxy http://127.0.0.1 12434"),
    QStringLiteral("kwriteconfig5 ProxyType 1") };

class DesktopSystemProxyTest : public DesktopToolsTest {
protected:
    // The proxy of a session on the given desktop.
    std::unique_ptr<DesktopSystemProxy> proxyOn(const QString& desktop, const QString& kdeVersion = {})
    {
        return std::make_unique<DesktopSystemProxy>(desktopProxySettings(runner, desktop, kdeVersion));
    }
    // Runs one switch to its end.
    void switchTo(SystemProxy& proxy, bool on)
    {
        TaskProbe<> switched(proxy.switchTo(on));
        clock.advance(20s);
        ASSERT_TRUE(switched.done());
        ASSERT_FALSE(switched.failed());
    }
};

} // namespace

TEST_F(DesktopSystemProxyTest, GnomeOnWritesBothProxiesThenManualLastAndLeavesTheBypassAlone)
{
    gnome[QStringLiteral("org.gnome.system.proxy ignore-hosts")]
        = QStringLiteral("['localhost', 'intranet']");
    const auto proxy = proxyOn(QStringLiteral("GNOME"));
    switchTo(*proxy, true);
    EXPECT_EQ(gnomeWrites(), kGnomeOn);
    EXPECT_EQ(gnome.value(QStringLiteral("org.gnome.system.proxy ignore-hosts")),
        QStringLiteral("['localhost', 'intranet']"));
    // Judged by reading back: the last calls read the mode, host and port.
    const auto calls = runner.callsTo(QStringLiteral("gsettings"));
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.back(),
        (QStringList {
            QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port") }));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
}

TEST_F(DesktopSystemProxyTest, GnomeOffTouchesOnlyTheCoresOwnSetting)
{
    struct Case {
        QString mode, host, port;
        bool ours;
    };
    const Case cases[] = {
        { QStringLiteral("'manual'"), QStringLiteral("'127.0.0.1'"), QStringLiteral("12434"), true },
        { QStringLiteral("'manual'"), QStringLiteral("'10.0.0.1'"), QStringLiteral("3128"), false },
        { QStringLiteral("'manual'"), QStringLiteral("'127.0.0.1'"), QStringLiteral("8080"), false },
        { QStringLiteral("'auto'"), QStringLiteral("'127.0.0.1'"), QStringLiteral("12434"), false },
        { QStringLiteral("'none'"), QStringLiteral("'127.0.0.1'"), QStringLiteral("12434"), false },
    };
    const auto proxy = proxyOn(QStringLiteral("GNOME"));
    for (const Case& c : cases) {
        SCOPED_TRACE((c.mode + u' ' + c.host + u' ' + c.port).toStdString());
        gnomeProxy(c.mode, c.host, c.port);
        runner.calls.clear();
        switchTo(*proxy, false);
        EXPECT_EQ(gnomeWrites(), c.ours ? QStringList { kGnomeOff } : QStringList {});
        EXPECT_EQ(gnomeMode(), c.ours ? QStringLiteral("'none'") : c.mode);
    }
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
}

TEST_F(DesktopSystemProxyTest, AGnomeSwitchThatDidNotCommitIsReportedByTheReadBack)
{
    // gsettings exits 0 from every set and keeps nothing, as without a session bus.
    commits = false;
    const auto proxy = proxyOn(QStringLiteral("GNOME"));
    switchTo(*proxy, true);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings().first(),
        QStringLiteral("the GNOME proxy setting was not switched on: it reads mode 'none', host '', port 0"));

    captured.clear();
    gnomeProxy(QStringLiteral("'manual'"), QStringLiteral("'127.0.0.1'"), QStringLiteral("12434"));
    switchTo(*proxy, false);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(
        warnings().first().startsWith(QStringLiteral("the GNOME proxy setting was not switched off")));
}

TEST_F(DesktopSystemProxyTest, WithoutGnomesToolOrSchemaAKnownDesktopWarnsAndAnUnknownOneStaysQuiet)
{
    struct Case {
        const char* desktop;
        bool schema;
        bool tool;
        int warnings;
    };
    const Case cases[] = {
        { "GNOME", false, true, 1 },
        { "GNOME", true, false, 1 },
        { "", false, true, 0 },
        { "", true, false, 0 },
        { "sway", false, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " schema " + std::to_string(c.schema) + " tool "
            + std::to_string(c.tool));
        schemaPresent = c.schema;
        missing = c.tool ? QSet<QString> {} : QSet<QString> { QStringLiteral("gsettings") };
        captured.clear();
        runner.calls.clear();
        const auto proxy = proxyOn(QString::fromLatin1(c.desktop));
        for (const bool on : { true, false })
            switchTo(*proxy, on);
        EXPECT_EQ(warnings().size(), 2 * c.warnings) << warnings().join(u'\n').toStdString();
        EXPECT_TRUE(gnomeWrites().isEmpty());
    }
}

TEST_F(DesktopSystemProxyTest, AnUnknownDesktopWithGnomesSettingGetsItSwitched)
{
    const auto proxy = proxyOn(QString());
    switchTo(*proxy, true);
    EXPECT_EQ(gnomeWrites(), kGnomeOn);
    switchTo(*proxy, false);
    EXPECT_EQ(gnomeWrites(), kGnomeOn + QStringList { kGnomeOff });
}

TEST_F(DesktopSystemProxyTest, TheDesktopDecidesWhichSettingsAreSwitched)
{
    struct Case {
        const char* desktop;
        const char* kdeVersion;
        QStringList programs; // the tools that wrote, in order
    };
    const QStringList gnomeOnly { QStringLiteral("gsettings") };
    const QStringList kde5 { QStringLiteral("kwriteconfig5"), QStringLiteral("dbus-send"),
        QStringLiteral("gsettings") };
    const QStringList kde6 { QStringLiteral("kwriteconfig6"), QStringLiteral("dbus-send"),
        QStringLiteral("gsettings") };
    const Case cases[] = {
        { "GNOME", "", gnomeOnly },
        { "ubuntu:GNOME", "", gnomeOnly },
        { "X-Cinnamon", "", gnomeOnly },
        { "XFCE", "", gnomeOnly },
        { "KDE", "", kde5 },
        { "KDE", "5", kde5 },
        { "KDE", "6", kde6 },
        { "kde", "6", kde6 },
        { "Budgie:GNOME", "6", gnomeOnly },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " KDE " + c.kdeVersion);
        runner.calls.clear();
        const auto proxy = proxyOn(QString::fromLatin1(c.desktop), QString::fromLatin1(c.kdeVersion));
        switchTo(*proxy, true);
        QStringList programs;
        for (const ProcessCall& call : runner.calls) {
            const bool writes = call.program != QLatin1String("gsettings")
                || call.arguments.value(0) == QLatin1String("set");
            if (writes && !call.program.startsWith(QLatin1String("kread"))
                && !programs.contains(call.program))
                programs << call.program;
        }
        EXPECT_EQ(programs, c.programs);
        // Every tool run is bounded, and one past its limit is killed.
        for (const ProcessCall& call : runner.calls) {
            EXPECT_EQ(call.limit, std::optional(5000ms)) << call.program.toStdString();
            EXPECT_EQ(call.onTimeout, OnTimeout::Kill) << call.program.toStdString();
        }
    }
}

TEST_F(DesktopSystemProxyTest, KdeOnWritesBothProxiesThenTheTypeAndTellsKdesPrograms)
{
    const auto proxy = proxyOn(QStringLiteral("KDE"));
    switchTo(*proxy, true);
    EXPECT_EQ(kioWrites(), kKioOn);
    EXPECT_EQ(runner.callsTo(QStringLiteral("kwriteconfig5")).front().mid(0, 5),
        (QStringList { QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
            QStringLiteral("Proxy Settings"), QStringLiteral("--key") }));
    EXPECT_EQ(runner.callsTo(QStringLiteral("dbus-send")),
        (std::vector<QStringList> {
            { QStringLiteral("--session"), QStringLiteral("--type=signal"), QStringLiteral("/KIO/Scheduler"),
                QStringLiteral("org.kde.KIO.Scheduler.reparseSlaveConfiguration"),
                QStringLiteral("string:") } }));
    // GTK programs on Plasma read GNOME's setting.
    EXPECT_EQ(gnomeWrites(), kGnomeOn);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
}

TEST_F(DesktopSystemProxyTest, KdeOffTouchesOnlyTheCoresOwnSetting)
{
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("http://127.0.0.1 12434"), true },
        { QStringLiteral("http://127.0.0.1:12434"), true },
        { QStringLiteral("http://10.0.0.1 3128"), false },
        { QStringLiteral("http://127.0.0.1 8080"), false },
        { QString(), false },
    };
    const auto proxy = proxyOn(QStringLiteral("KDE"));
    for (const auto& [httpProxy, ours] : cases) {
        SCOPED_TRACE(httpProxy.toStdString());
        kio = { { QStringLiteral("httpProxy"), httpProxy },
            { QStringLiteral("ProxyType"), QStringLiteral("1") } };
        runner.calls.clear();
        switchTo(*proxy, false);
        EXPECT_EQ(
            kioWrites(), ours ? QStringList { QStringLiteral("kwriteconfig5 ProxyType 0") } : QStringList {});
        EXPECT_EQ(signalsSent(), ours ? 1 : 0);
    }
}

TEST_F(DesktopSystemProxyTest, KdesOtherToolStandsInForAMissingOne)
{
    for (const QString& version : { QStringLiteral("6"), QStringLiteral("5") }) {
        SCOPED_TRACE(version.toStdString());
        const QString other = version == QLatin1String("6") ? QStringLiteral("5") : QStringLiteral("6");
        missing = { QStringLiteral("kwriteconfig") + version, QStringLiteral("kreadconfig") + version };
        runner.calls.clear();
        const auto proxy = proxyOn(QStringLiteral("KDE"), version);
        switchTo(*proxy, true);
        switchTo(*proxy, false);
        EXPECT_EQ(kio.value(QStringLiteral("ProxyType")), QStringLiteral("0"));
        EXPECT_EQ(runner.callsTo(QStringLiteral("kwriteconfig") + other).size(), 4u);
        EXPECT_EQ(runner.callsTo(QStringLiteral("kreadconfig") + other).size(), 1u);
    }
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
}

TEST_F(DesktopSystemProxyTest, AKdeWriteThatFailsIsReportedAndAnnouncesNothing)
{
    kioWritable = false;
    const auto proxy = proxyOn(QStringLiteral("KDE"));
    switchTo(*proxy, true);
    EXPECT_EQ(kioWrites(), QStringList { kKioOn.first() }); // the first failure ends KDE's part
    EXPECT_EQ(signalsSent(), 0);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(
        warnings().first(), QStringLiteral("writing httpProxy to KDE's proxy setting failed (exit code 2)"));
    // GNOME's setting is switched all the same.
    EXPECT_EQ(gnomeWrites(), kGnomeOn);
}

TEST_F(DesktopSystemProxyTest, NoSessionBusLeavesOneWarningForTheSignal)
{
    sessionBus = false;
    const auto proxy = proxyOn(QStringLiteral("KDE"));
    switchTo(*proxy, true);
    EXPECT_EQ(kioWrites(), kKioOn);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().first().startsWith(
        QStringLiteral("telling KDE's programs of the new proxy setting failed")));
}

TEST_F(DesktopSystemProxyTest, HungToolsAreGivenUpAfterTheirLimitAndTheSwitchEnds)
{
    // A read that hangs is cut off, and GNOME's setting counts as unreadable.
    hanging = { QStringLiteral("gsettings get") };
    const auto proxy = proxyOn(QStringLiteral("GNOME"));
    TaskProbe<> on(proxy->switchTo(true));
    clock.advance(4900ms);
    EXPECT_FALSE(on.done());
    clock.advance(200ms);
    ASSERT_TRUE(on.done());
    EXPECT_EQ(
        warnings(), QStringList { QStringLiteral("the GNOME proxy setting cannot be read with gsettings") });

    // Each of the five writes that hang is cut off in turn; the switch goes on and ends.
    hanging = { QStringLiteral("gsettings set") };
    TaskProbe<> again(proxy->switchTo(true));
    clock.advance(24900ms);
    EXPECT_FALSE(again.done());
    clock.advance(200ms);
    ASSERT_TRUE(again.done());
    EXPECT_FALSE(again.failed());
    EXPECT_EQ(gnomeWrites(), kGnomeOn);

    // So is KDE's tool, and the signal follows the last write.
    hanging = { QStringLiteral("kwriteconfig5") };
    runner.calls.clear();
    const auto kde = proxyOn(QStringLiteral("KDE"));
    TaskProbe<> kdeOn(kde->switchTo(true));
    clock.advance(5100ms);
    EXPECT_EQ(kioWrites(), QStringList { kKioOn.first() }); // a write cut off counts as failed
    EXPECT_EQ(signalsSent(), 0);
    clock.advance(30s);
    ASSERT_TRUE(kdeOn.done());
}

TEST_F(DesktopSystemProxyTest, SlowSwitchesRunInOrderAndOnlyTheRunningOneAndTheNewestRun)
{
    toolsTake = 300ms;
    const auto proxy = proxyOn(QStringLiteral("GNOME"));
    std::vector<std::unique_ptr<TaskProbe<>>> switches;
    for (const bool on : { true, false, true, false, true, false })
        switches.push_back(std::make_unique<TaskProbe<>>(proxy->switchTo(on)));
    TaskProbe<> settled(proxy->settled());
    clock.advance(1s);
    EXPECT_FALSE(settled.done());
    clock.advance(20s);
    ASSERT_TRUE(settled.done());
    for (const auto& probe : switches)
        EXPECT_TRUE(probe->done());
    EXPECT_EQ(gnomeWrites(), kGnomeOn + QStringList { kGnomeOff });
    EXPECT_EQ(gnomeMode(), QStringLiteral("'none'"));
}

TEST_F(DesktopSystemProxyTest, GoingMidSwitchReleasesEveryWaiterAndTouchesNothingMore)
{
    toolsTake = 300ms;
    auto proxy = proxyOn(QStringLiteral("KDE"));
    TaskProbe<> running(proxy->switchTo(true));
    TaskProbe<> waiting(proxy->switchTo(false));
    TaskProbe<> settled(proxy->settled());
    clock.advance(100ms);
    proxy.reset();
    EXPECT_TRUE(waiting.done());
    EXPECT_TRUE(settled.done());
    clock.advance(20s);
    EXPECT_TRUE(running.done());
    // The write under way when the proxy went finishes; nothing follows it, not even a read.
    EXPECT_EQ(kioWrites(), QStringList { kKioOn.first() });
    EXPECT_EQ(runner.calls.size(), 1u);
}
