// The whole program as a Linux user meets it: the real window under a virtual X display of
// its own, clicked with real input; the real core beside it, connecting to two REALITY servers
// of the same core in a network namespace of this test's own; GNOME's proxy setting in a real
// dconf on a private session bus; real timers throughout, the heal's included.
#include "live_processes.h"
#include "private_namespaces.h"
#include "private_session.h"
#include "real_core.h"
#include "reality_testbed.h"
#include "x_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <functional>
#include <iostream>

namespace {

const char kNamespaceMark[] = "TARN_WINDOW_IN_NAMESPACE";

// Where the power button's centre lies in the window at 100 %: the frame's top margin (18),
// the header (44), the button's top margin (34) and half its height (105), centred across.
constexpr int kPowerCentreY = 18 + 44 + 34 + 105;
constexpr int kPowerRadius = 105;

enum class Power { Off, On, Unknown };

// The button's fill between its symbol and its ring: white→cyan→blue when on, violet→navy
// otherwise (connecting included), whatever the glow around it does.
Power powerShown(const QImage& window)
{
    const QPoint fill(window.width() / 2 - kPowerRadius * 7 / 10, kPowerCentreY);
    const QColor color = meanColor(window, fill, 3);
    if (color.green() > 120 && color.blue() > 200)
        return Power::On;
    if (color.green() < 70 && color.blue() > 60 && color.red() < 70)
        return Power::Off;
    return Power::Unknown;
}

const char* toText(Power power)
{
    return power == Power::On ? "on" : power == Power::Off ? "off" : "neither";
}

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer spent;
    spent.start();
    while (!done()) {
        if (spent.elapsed() > limitMs)
            return false;
        QThread::msleep(200);
    }
    return true;
}

class RealWindow : public ::testing::Test {
protected:
    ~RealWindow() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        for (const pid_t pid : liveProcessesOf(corePath()))
            ::kill(pid, SIGKILL);
    }

    QString binPath() const { return QDir(bin.path()).canonicalPath(); }
    QString corePath() const { return binPath() + QStringLiteral("/tarn-core"); }

    // tarn_vpn beside a copy of the real core (carrying cap_net_admin, as scripts/run gives it),
    // tarn-netclean and the shipped rule sets, as the program ships.
    void layOutProgram()
    {
        for (const auto& [from, name] :
            { std::pair { QStringLiteral(TARN_VPN_PATH), QStringLiteral("tarn_vpn") },
                std::pair { *realcore::path(), QStringLiteral("tarn-core") },
                std::pair { QStringLiteral(TARN_NETCLEAN_PATH), QStringLiteral("tarn-netclean") } }) {
            ASSERT_TRUE(QFile::copy(from, binPath() + u'/' + name)) << name.toStdString();
            QFile::setPermissions(
                binPath() + u'/' + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        ASSERT_TRUE(realcore::installRuleSets(binPath()));
        const ToolRun capability = runTool(QStringLiteral("setcap"),
            { QStringLiteral("cap_net_admin=ep"), corePath(), QStringLiteral("cap_net_admin=ep"),
                binPath() + QStringLiteral("/tarn-netclean") });
        ASSERT_EQ(capability.exitCode, 0) << capability.output.toStdString();

        // The private session's home, bus and runtime folder are in this process's environment.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
        environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
        environment.insert("DISPLAY", display.name());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("QT_SCALE_FACTOR", "1");
        environment.insert("LD_LIBRARY_PATH", QFileInfo(QStringLiteral(TARN_VPN_PATH)).path());
    }

    // The subscription, downloaded from the local server by the program's own import.
    void importSubscription()
    {
        QProcess importer;
        importer.setProcessEnvironment(environment);
        importer.setProcessChannelMode(QProcess::MergedChannels);
        importer.start(QStringLiteral(TARNCTL_PATH),
            { QStringLiteral("import"), QStringLiteral("http://127.0.0.1/sub") });
        ASSERT_TRUE(importer.waitForFinished(30000));
        ASSERT_EQ(importer.exitCode(), 0) << importer.readAll().toStdString();
    }

    QString dataFile(const QString& name) const { return findFile(home.filePath("data"), name); }
    QString debugLog() const { return readText(dataFile(QStringLiteral("speed_debug.txt"))); }
    QString coreLog() const { return readText(dataFile(QStringLiteral("singbox.log"))); }
    QString appOutput()
    {
        output += QString::fromUtf8(app.readAll());
        return output;
    }
    std::string story()
    {
        return "\n--- program\n" + appOutput().toStdString() + "\n--- decisions\n" + debugLog().toStdString()
            + "\n--- core\n" + coreLog().right(3000).toStdString();
    }

    Power shown() const { return powerShown(display.picture(window)); }
    bool waitForPower(Power wanted, int limitMs) const
    {
        return waitUntil([&] { return shown() == wanted; }, limitMs);
    }
    void clickPower() const
    {
        ASSERT_TRUE(display.click(window, { display.geometry(window).width() / 2, kPowerCentreY }));
    }

    static QString gnome(const QString& schema, const QString& key)
    {
        return PrivateSession::run(QStringLiteral("gsettings"), { QStringLiteral("get"), schema, key });
    }
    static QString proxyMode()
    {
        return gnome(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"));
    }

    RealityTestbed testbed;
    PrivateSession session;
    XDisplay display;
    QTemporaryDir bin, home;
    QProcessEnvironment environment;
    QProcess app;
    QString window;
    QString output;
};

} // namespace

TEST_F(RealWindow, AClickConnectsTheHealMovesToTheSecondServerAndAClickOffRestoresTheNetwork)
{
    REQUIRE_REAL_CORE();
    if (!insidePrivateNamespaces(kNamespaceMark, { QStringLiteral("-n") }))
        return;
    QElapsedTimer total;
    total.start();
    ASSERT_TRUE(session.up()) << "dbus-run-session gave no bus";
    ASSERT_TRUE(display.up()) << "Xvfb gave no display";
    ASSERT_TRUE(QFileInfo(QStringLiteral("/dev/net/tun")).exists()) << "no TUN device in this namespace";
    testbed.start();
    if (HasFatalFailure())
        return;
    layOutProgram();
    importSubscription();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(proxyMode().toStdString(), "'none'");

    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(binPath() + QStringLiteral("/tarn_vpn"));
    ASSERT_TRUE(app.waitForStarted());
    window = display.windowOf(app.processId(), 20000);
    ASSERT_FALSE(window.isEmpty()) << "no window shown" << story();
    ASSERT_TRUE(waitForPower(Power::Off, 10000))
        << "no power button in its off state at the middle of " << kPowerCentreY
        << " px down: " << toText(shown()) << story();

    QElapsedTimer clock;
    clock.start();
    clickPower();
    ASSERT_TRUE(waitForPower(Power::On, 30000)) << story();
    std::cout << "connect: " << clock.elapsed() << " ms from the click to the button shown on" << std::endl;
    EXPECT_TRUE(QNetworkInterface::interfaceFromName(QStringLiteral("tarn-tun")).isValid());

    // GNOME's proxy points at the core's port, "manual" written last.
    ASSERT_TRUE(waitUntil([] { return proxyMode() == QStringLiteral("'manual'"); }, 10000))
        << proxyMode().toStdString();
    for (const QString schema : { "org.gnome.system.proxy.http", "org.gnome.system.proxy.https" }) {
        EXPECT_EQ(gnome(schema, QStringLiteral("host")).toStdString(), "'127.0.0.1'") << schema.toStdString();
        EXPECT_EQ(gnome(schema, QStringLiteral("port")).toStdString(), "12434") << schema.toStdString();
    }

    // Traffic reaches the target through the first node of the group, and only through it.
    const nlohmann::json config
        = nlohmann::json::parse(readText(dataFile(QStringLiteral("tarn_singbox.json"))).toStdString());
    ASSERT_EQ(config["outbounds"][0]["type"], "urltest") << config.dump();
    const int first = config["outbounds"][0]["outbounds"][0] == "node-1" ? 0 : 1;
    const int second = 1 - first;
    EXPECT_EQ(RealityTestbed::downloadThroughProxy(1000000).toStdString(), "200 1000000");
    EXPECT_TRUE(readText(testbed.serverLog(first)).contains(RealityTestbed::carriesTargetLine()));
    EXPECT_FALSE(readText(testbed.serverLog(second)).contains(RealityTestbed::carriesTargetLine()));

    // The first server dies; the heal's probes (every 5 s) find it, and it moves on.
    clock.restart();
    testbed.killServer(first);
    ASSERT_TRUE(waitUntil([&] { return debugLog().contains(QStringLiteral("heal=DONE")); }, 60000))
        << story();
    std::cout << "heal: " << clock.elapsed() << " ms from the server's death to heal=DONE" << std::endl;
    const QString decisions = debugLog();
    for (const char* line : { "health=DEAD", "heal=START", "heal=NEXT_NODE shift=1", "heal=DONE" })
        EXPECT_TRUE(decisions.contains(QString::fromLatin1(line))) << line << story();
    EXPECT_TRUE(waitForPower(Power::On, 10000)) << story();
    EXPECT_TRUE(waitUntil([] { return proxyMode() == QStringLiteral("'manual'"); }, 10000))
        << proxyMode().toStdString();
    EXPECT_EQ(RealityTestbed::downloadThroughProxy(1000000).toStdString(), "200 1000000");
    EXPECT_TRUE(readText(testbed.serverLog(second)).contains(RealityTestbed::carriesTargetLine()));

    // A click off: the button off, GNOME's proxy back to none, no core, no tunnel, no rules.
    clock.restart();
    clickPower();
    EXPECT_TRUE(waitForPower(Power::Off, 15000)) << story();
    EXPECT_TRUE(waitUntil([] { return proxyMode() == QStringLiteral("'none'"); }, 10000))
        << proxyMode().toStdString();
    EXPECT_TRUE(waitUntil([&] { return liveProcessesOf(corePath()).isEmpty(); }, 10000));
    std::cout << "disconnect: " << clock.elapsed() << " ms from the click to all restored" << std::endl;
    EXPECT_FALSE(QNetworkInterface::interfaceFromName(QStringLiteral("tarn-tun")).isValid());
    // The namespace's three default policy rules are all there is.
    const ToolRun rules = runTool(QStringLiteral("ip"), { "rule" });
    EXPECT_EQ(rules.output.count(u'\n'), 3) << rules.output.toStdString();
    const ToolRun rules6 = runTool(QStringLiteral("ip"), { "-6", "rule" });
    EXPECT_EQ(rules6.output.count(u'\n'), 2) << rules6.output.toStdString();
    EXPECT_TRUE(app.state() == QProcess::Running) << story();
    std::cout << "total: " << total.elapsed() << " ms" << std::endl;
}
