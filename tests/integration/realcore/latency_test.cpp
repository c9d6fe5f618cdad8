// The picker's latency figures from the real core, inside a network namespace of its own: three
// REALITY servers of different delay (one dead, one back only after the connect), the program's
// own engine, statistics poll and latency reader assembled as the program assembles them, and
// the home screen's window over them, its picker opened as a tap opens it. With
// TARN_PICTURE_DIR set (under a real display) the open picker is also saved as a picture.
#include "program_copy.h"
#include "real_core.h"
#include "reality_testbed.h"

#include "core/channel_registry.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/process_runner.h"
#include "engine/control_api_latency.h"
#include "engine/control_api_totals.h"
#include "engine/latency_reader.h"
#include "engine/rule_sets.h"
#include "engine/stats_poll.h"
#include "engine/tunnel_alive.h"
#include "live_processes.h"
#include "memory_preferences.h"
#include "model/connection_values.h"
#include "model/link_delivery.h"
#include "private_namespaces.h"
#include "program_environment.h"
#include "service/support_logs.h"
#include "service/vpn_service.h"
#include "startup/shipped_engine.h"
#include "startup/window_placement.h"
#include "subscriptions/sub_store.h"
#include "task_probe.h"
#include "ui/home_adapters.h"
#include "ui/home_ui.h"
#include "ui/latency_marks.h"
#include "ui_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const char kNamespaceMark[] = "TARN_LATENCY_IN_NAMESPACE";

// Server A answers the test at once, B after 250 ms, C never (its server is gone).
constexpr int kSlowServerDelayMs = 250;

bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer spent;
    spent.start();
    while (!done() && spent.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return done();
}

// The picker's entry titled `title` (names keep their words together with no-break spaces).
QVariantMap entryTitled(const QVariantList& entries, const QString& title)
{
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("title")).toString().replace(QChar(0xA0), u' ') == title)
            return map;
    }
    return {};
}

// "48 мс" as 48; -1 for anything else ("—", nothing).
int shownMs(const QVariantMap& entry)
{
    const auto match
        = QRegularExpression(QStringLiteral("^(\\d+) мс$"))
              .match(entry.value(QStringLiteral("latency")).toString().replace(QChar(0xA0), u' '));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString describe(const QVariantList& entries)
{
    QStringList out;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        out << map.value(QStringLiteral("title")).toString() + QStringLiteral(": ")
                + map.value(QStringLiteral("latency")).toString();
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

TEST(RealCoreLatency, ThePickerShowsEachServersLatencyInOrderTheDeadOneAsDashAndTheServerInUse)
{
    REQUIRE_REAL_CORE();
    if (!insidePrivateNamespaces(kNamespaceMark, { QStringLiteral("-n") }))
        return;
    ASSERT_TRUE(QFileInfo(QStringLiteral("/dev/net/tun")).exists()) << "no TUN device in this namespace";

    RealityTestbed testbed(RealityTestbedOptions {
        .servers = 3, .answerLatencyTests = true, .latencyTestDelaysMs = { 0, kSlowServerDelayMs, 0 } });
    testbed.start();
    if (::testing::Test::HasFatalFailure())
        return;

    // The program beside a copy of the real core, with the fake system tools first on PATH.
    QTemporaryDir bin, home;
    const QString binPath = QDir(bin.path()).canonicalPath();
    copyProgram(binPath);
    if (::testing::Test::HasFatalFailure())
        return;
    const QProcessEnvironment environment = fakeToolEnvironment(home, QStringLiteral(TARN_ENGINE_FAKE_TOOLS),
        binPath, QFileInfo(QStringLiteral(TARNCTL_PATH)).path());
    for (const QString& name : environment.keys())
        qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
    const QString dataDir = home.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(dataDir));

    // Assembled as the program assembles it.
    SystemClock clock;
    MemoryPreferences preferences;
    QtHttpClient http;
    ConnectionValues connection;
    SubStore store(preferences, http, clock);
    const auto linksToConnect = [&store] { return store.linksToConnect(); };
    const std::unique_ptr<ProcessRunner> processes = makeSystemProcessRunner(clock);
    const std::unique_ptr<DesktopVpn> engine = makeShippedDesktopVpn(ShippedEngineInputs {
        .clock = clock,
        .preferences = preferences,
        .values = connection,
        .processes = *processes,
        .linksToConnect = linksToConnect,
        .appSupportDir = [dataDir] { return dataDir; },
        .executableDir = binPath,
        .interfaceAddresses = [] { return QStringList(); },
        .ruleSets = RuleSetFolder(QStringLiteral(TARN_RULESET_DIR)),
    });
    ControlApiTotals totals(http, [&engine] { return engine->controlSecret(); });
    TunnelAlive probe(http);
    StatsPoll poll(clock, totals, probe, *engine, connection);
    ControlApiLatency coreLatency(http, [&engine] { return engine->controlSecret(); });
    LatencyReader reader(clock, coreLatency, connection, [&engine] { return engine->connectLinks(); });
    engine->setStatsPoll({ [&] {
                              poll.start();
                              reader.start();
                          },
        [&] {
            poll.stop();
            reader.stop();
        } });
    VpnService vpn(connection, *engine, linksToConnect);
    StoreSubscriptionAccess subscriptions(store);
    ServiceVpnControl vpnControl(vpn);
    FakeDesktop desktop;
    LinkDelivery links;
    ChannelRegistry channels;
    SupportLogs supportLogs(SupportLogsDeps { .preferences = preferences, .clock = clock });
    FakeSignInStart signIn(clock);
    HomeUi ui(HomeUiPorts { subscriptions, vpnControl, desktop, connection, preferences, links, channels,
        clock, supportLogs, signIn });
    ASSERT_TRUE(ui.load());
    HomeScreenModel& model = ui.screen();

    const TarnSubscription sub = waitForTask(store.importLink(QStringLiteral("http://127.0.0.1/sub")));
    ASSERT_EQ(sub.servers.size(), 3u);

    // B is down while the core starts, so the core's own first test finds it dead; it comes back
    // once connected. C stays dead.
    testbed.killServer(1);
    testbed.killServer(2);
    waitForTask(vpn.connect());
    ASSERT_EQ(connection.status.value(), status::kConnected)
        << QFile(dataDir + QStringLiteral("/singbox.log")).readAll().toStdString();
    testbed.startServer(1);

    // The user opens the picker. The core would test B again only a minute after its traffic
    // began; the figures must come within seconds.
    QQuickWindow& window = *ui.window();
    window.resize(kWindowFrame.size());
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }, 5000));
    ui.controller().pickServer();
    ASSERT_TRUE(spinUntil([&] { return model.pickerOpen(); }, 5000));
    QElapsedTimer opened;
    opened.start();
    const bool figures = spinUntil(
        [&] {
            const QVariantList entries = model.servers();
            return shownMs(entryTitled(entries, QStringLiteral("Server A"))) > 0
                && shownMs(entryTitled(entries, QStringLiteral("Server B"))) > 0;
        },
        8000);
    const QVariantList entries = model.servers();
    ASSERT_TRUE(figures) << "after " << opened.elapsed() << " ms: " << describe(entries).toStdString();
    std::cout << "picker: figures " << opened.elapsed()
              << " ms after opening it: " << describe(entries).toStdString() << std::endl;

    const QVariantMap a = entryTitled(entries, QStringLiteral("Server A"));
    const QVariantMap b = entryTitled(entries, QStringLiteral("Server B"));
    const QVariantMap c = entryTitled(entries, QStringLiteral("Server C"));
    EXPECT_LT(shownMs(a), shownMs(b)) << describe(entries).toStdString();
    EXPECT_GE(shownMs(b), kSlowServerDelayMs) << describe(entries).toStdString();
    EXPECT_EQ(a.value(QStringLiteral("latencyLevel")).toInt(), latencymark::Fast);
    EXPECT_EQ(b.value(QStringLiteral("latencyLevel")).toInt(), latencymark::Fair);
    EXPECT_EQ(c.value(QStringLiteral("latency")).toString(), QStringLiteral("—"))
        << describe(entries).toStdString();
    EXPECT_EQ(c.value(QStringLiteral("latencyLevel")).toInt(), latencymark::None);

    const QString pictures = qEnvironmentVariable("TARN_PICTURE_DIR");
    if (!pictures.isEmpty()) {
        spinUntil([&] { return !model.checking(); }, 10000); // the first live probe
        spinUntil([] { return false; }, 900); // the sheet risen
        EXPECT_TRUE(window.grabWindow().save(pictures + QStringLiteral("/picker-latency-real-core.png")));
    }

    // Under "Авто": the server the core's group uses, the fastest one.
    EXPECT_EQ(model.inUseText().replace(QChar(0xA0), u' '), QStringLiteral("Сейчас: Server A"));
    const QVariantMap automatic = entries.front().toMap();
    EXPECT_EQ(automatic.value(QStringLiteral("value")).toString(), QString());
    EXPECT_EQ(automatic.value(QStringLiteral("latency")), a.value(QStringLiteral("latency")));

    // Off: the figures stay, marked old, and no request reaches a core that is gone.
    ui.sheets().dismiss();
    waitForTask(vpn.disconnect());
    const QVariantMap afterOff = entryTitled(model.servers(), QStringLiteral("Server A"));
    EXPECT_EQ(afterOff.value(QStringLiteral("latency")), a.value(QStringLiteral("latency")));
    EXPECT_TRUE(afterOff.value(QStringLiteral("latencyOld")).toBool());
    // As the program ends: the proxy's read-back after the switch off has ended, and the
    // engine's waits end while everything they resume into lives.
    const QString settingsTool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    EXPECT_TRUE(spinUntil([&] { return liveProcessesOf(settingsTool).isEmpty(); }, 10000));
    spinUntil([] { return false; }, 500); // their ends delivered
    ui.controller().dispose();
    engine->shutDown();
}
