/*
 * Drives one engine through connect, black hole, heal and recovery, using child processes, a
 * loopback web server and files in a temporary folder. The engine starts and stops the statistics
 * poll through two callbacks; the poll judges the tunnel with a probe sent through the core's
 * proxy to the local server. The test steers the fake core by rewriting the modes file, then reads
 * results from the published values, the fake registry, the written configuration and the debug
 * log. Everything advances only while waitUntil turns the event loop.
 */
#include "core/http_client.h"
#include "core/json.h"
#include "core/process_runner.h"
#include "engine/control_api_totals.h"
#include "engine/core_config_functions.h"
#include "engine/desktop_vpn.h"
#include "engine/rule_sets.h"
#include "engine/stats_poll.h"
#include "engine/tunnel_alive.h"
#include "local_http_server.h"
#include "memory_preferences.h"
#include "scaled_clock.h"
#include "task_probe.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Runs the event loop until the condition holds or the real-time limit passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // The limit is real time, whatever the engine's scaled clock shows. The condition is tested
    // before the deadline, so even a zero limit gives it one chance.
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // The 20 ms cap brings control back to the condition and the deadline even when events
        // keep arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class HealEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(check.isListening());
        // The fake tools go in front of the existing PATH, so they are found first and everything
        // else still resolves. Child processes inherit the environment at their start, so all of
        // this must be set before the first connect.
        qputenv("PATH", QByteArray(FAKE_TOOLS_DIR ":") + qgetenv("PATH"));
        qputenv("TARN_FAKE_REGISTRY", dir.filePath("registry.json").toUtf8());
        qputenv("TARN_FAKE_CORE_MODES", modesPath().toUtf8());
        qputenv("TARN_FAKE_TASKKILL_SCOPE", FAKE_CORE_DIR);
        writeFile(modesPath(), {});
        // The engine looks for the core under its platform name; both point at the fake.
        ASSERT_TRUE(QDir().mkpath(binDir()));
        for (const char* name : { "tarn-core", "tarn-core.exe" })
            QFile::link(QStringLiteral(FAKE_CORE_DIR "/tarn-core"), QDir(binDir()).filePath(name));
        // The local server answers 204 throughout, even during the black hole: a probe fails
        // because of the proxy, not because of its target.
        check.setResponder([](const ReceivedRequest&) { return ScriptedReply { .status = 204 }; });
        // The poll takes the engine by reference in its constructor, so the engine can only be
        // given the poll afterwards, as callbacks.
        vpn.setStatsPoll({ [this] { poll.start(); }, [this] { poll.stop(); } });
    }
    void TearDown() override
    {
        // Ends a black hole that a failed assertion may have left on, before the last disconnect.
        writeFile(modesPath(), {});
        TaskProbe<> disconnect(vpn.disconnect());
        waitUntil([&] { return disconnect.done(); }, 10s);
        // Ticks and probes still in flight finish against the stopped engine.
        waitUntil([] { return false; }, 1500ms);
    }

    QString modesPath() const { return dir.filePath("modes"); }
    QString binDir() const { return dir.filePath("bin"); }
    QString proxyEnable() const
    {
        // A value is stored as a type and data pair, so ["REG_DWORD","0"] gives "0". A missing
        // file or entry gives an empty string, which lets callers poll before the first write.
        const auto registry = json::parse(readFile(dir.filePath("registry.json")).toStdString());
        if (!registry || !registry->contains("ProxyEnable"))
            return {};
        return json::fromStd((*registry)["ProxyEnable"][1].get<std::string>());
    }
    QString debugLog() const { return QString::fromUtf8(readFile(dir.filePath("speed_debug.txt"))); }
    // Returns the server of the first vless outbound in the file the engine wrote, so it needs a
    // connect to have come first.
    QByteArray firstNodeServer() const
    {
        const auto config = json::parse(readFile(dir.filePath("tarn_singbox.json")).toStdString());
        for (const auto& outbound : (*config)["outbounds"]) {
            if (outbound.value("type", "") == "vless")
                return QByteArray::fromStdString(outbound.value("server", ""));
        }
        return {};
    }
    bool connected() const { return values.status.value() == status::kConnected; }

    // Order matters: later members hold references to earlier ones, and destruction runs
    // backwards, so the poll goes before the engine and the clock outlives both.
    QTemporaryDir dir;
    LocalHttpServer check;
    ScaledClock clock { 10 };
    std::unique_ptr<ProcessRunner> processes = makeSystemProcessRunner(clock);
    MemoryPreferences preferences;
    ConnectionValues values;
    QtHttpClient http;
    // Two nodes with different servers, so that a shift of one shows up as a different first
    // server.
    const QStringList links {
        QStringLiteral("vless://11111111-2222-3333-4444-555555555555@first.example:443?security=tls#First"),
        QStringLiteral("vless://11111111-2222-3333-4444-555555555555@second.example:443?security=tls#Second"),
    };
    DesktopVpn vpn { DesktopVpnDeps {
        .clock = clock,
        .preferences = preferences,
        .values = values,
        .config = coreConfigFunctions(RuleSetFolder(dir.filePath("rulesets"))),
        .linksToConnect = [this] { return links; },
        .appSupportDir = [this] { return dir.path(); },
        .platform
        = windowsToolsPlatform(clock, *processes, dir.filePath("bin"), [] { return QStringList(); }),
    } };
    ControlApiTotals totals { http, [this] { return vpn.controlSecret(); } };
    TunnelAlive probe { http, TunnelAlive::coreProxy(), check.url("/generate_204") };
    StatsPoll poll { clock, totals, probe, vpn, values };
};

} // namespace

TEST_F(HealEndToEnd, ABlackHoledTunnelHealsOntoTheNextNodeAndComesBack)
{
    TaskProbe<> connect(vpn.connect(links));
    ASSERT_TRUE(waitUntil([&] { return connect.done() && connected(); }, 10s))
        << values.status.value().toStdString() << "\n"
        << readFile(dir.filePath("singbox.log")).toStdString() << debugLog().toStdString();
    ASSERT_TRUE(waitUntil([&] { return proxyEnable() == "1"; }, 5s));
    // Taken before the black hole, to compare with the configuration the heal writes.
    const QByteArray firstNode = firstNodeServer();

    // The probe finds the tunnel alive.
    ASSERT_TRUE(waitUntil([&] { return debugLog().contains("health=OK"); }, 5s));

    // The proxy swallows everything: the probes hang until their time-out.
    writeFile(modesPath(), "blackhole\n");
    ASSERT_TRUE(waitUntil([&] { return values.status.value() == status::kConnecting; }, 20s))
        << debugLog().toStdString();
    EXPECT_EQ(values.speed.value(), zeroSpeed());
    ASSERT_TRUE(waitUntil([&] { return proxyEnable() == "0"; }, 5s));

    // The fourth dead probe heals: a new core on the next node.
    ASSERT_TRUE(
        waitUntil([&] { return debugLog().contains("heal=DONE") && vpn.coreRunning() && connected(); }, 15s))
        << debugLog().toStdString();
    // One snapshot, so the four checks below read the same text while the poll goes on logging.
    const QString log = debugLog();
    EXPECT_TRUE(log.contains("health=DEAD fail=4")) << log.toStdString();
    EXPECT_TRUE(log.contains("heal=START fail=4")) << log.toStdString();
    EXPECT_TRUE(log.contains("heal=NEXT_NODE shift=1")) << log.toStdString();
    EXPECT_TRUE(log.contains("heal=DONE попытка 1")) << log.toStdString();
    EXPECT_NE(firstNodeServer(), firstNode);
    EXPECT_EQ(vpn.healCounters().nodeShift, 1);

    // The proxy passes traffic again: connected, the system proxy on, probes alive.
    writeFile(modesPath(), {});
    // The log already holds a health=OK from before the black hole. Searching from this length
    // onwards accepts only a probe logged after the heal.
    const qsizetype healedAt = debugLog().size();
    EXPECT_TRUE(waitUntil([&] { return debugLog().indexOf("health=OK", healedAt) >= 0; }, 10s))
        << debugLog().toStdString();
    EXPECT_TRUE(connected());
    // The switch back on runs beside the probes, which may come first.
    EXPECT_TRUE(waitUntil([&] { return proxyEnable() == "1"; }, 5s)) << proxyEnable().toStdString();
}
