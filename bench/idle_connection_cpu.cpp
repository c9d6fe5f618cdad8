// Connects the real engine to an idle fake core and measures the CPU time this process uses
// over a stretch of real time (60 s unless given in seconds as the first argument): the
// one-second statistics poll and a liveness probe every five seconds, nothing else.
// Prints the figures as "key=value" lines. Uses the ports 12434 and 9192.
#include "core/http_client.h"
#include "core/process_runner.h"
#include "engine/bypass.h"
#include "engine/config_builder.h"
#include "engine/control_api_totals.h"
#include "engine/desktop_vpn.h"
#include "engine/rule_sets.h"
#include "engine/stats_poll.h"
#include "engine/tunnel_alive.h"
#include "local_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T> void finish(QCoro::Task<T> task)
{
    bool done = false;
    [](QCoro::Task<T> t, bool& flag) -> QCoro::Task<> {
        co_await std::move(t);
        flag = true;
    }(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    QTemporaryDir dir;
    qputenv("PATH", QByteArray(FAKE_TOOLS_DIR) + ":" + qgetenv("PATH"));
    qputenv("TARN_FAKE_REGISTRY", dir.filePath("registry.json").toUtf8());
    qputenv("TARN_FAKE_TASKKILL_SCOPE", FAKE_CORE_DIR);
    qunsetenv("TARN_FAKE_CORE_MODES");
    // The engine looks for the core under its platform name; both point at the fake.
    const QString binDir = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(binDir);
    for (const char* name : { "tarn-core", "tarn-core.exe" })
        QFile::link(QStringLiteral(FAKE_CORE_DIR "/tarn-core"), QDir(binDir).filePath(QLatin1String(name)));

    LocalHttpServer check;
    check.setResponder([](const ReceivedRequest&) { return ScriptedReply { .status = 204 }; });

    SystemClock clock;
    const auto processes = makeSystemProcessRunner(clock);
    const auto preferences = openIniPreferences(dir.filePath("preferences.ini"));
    ConnectionValues values;
    QtHttpClient http;
    const RuleSetFolder rules(dir.filePath("rulesets"));
    const QStringList links { QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@node.example:443?security=tls#Node") };
    DesktopVpn vpn(DesktopVpnDeps {
        .clock = clock,
        .processes = *processes,
        .preferences = *preferences,
        .values = values,
        .config = CoreConfigFunctions {
            .build = [&](const QStringList& l, bool ruDirect, qint64 shift) {
                return QString::fromStdString(coreconfig::buildConfigFromLinks(l, ruDirect, shift, rules));
            },
            .useLocalRuleSets = [](const QString& config) { return config; },
            .applyBypass = [](const QString& config, bool on) {
                return QString::fromStdString(coreconfig::applyBypass(config.toStdString(), on));
            },
        },
        .linksToConnect = [&] { return links; },
        .appSupportDir = [&] { return dir.path(); },
        .binDir = binDir,
        .interfaceAddresses = [] { return QStringList(); },
    });
    ControlApiTotals totals(http);
    TunnelAlive probe(http, TunnelAlive::coreProxy(), check.url(QStringLiteral("/generate_204")));
    StatsPoll poll(clock, totals, probe, vpn, values);
    vpn.setStatsPoll({ [&] { poll.start(); }, [&] { poll.stop(); } });

    finish(vpn.connect(links));
    if (values.status.value() != status::kConnected) {
        std::fprintf(stderr, "the fake core did not come up\n");
        return 1;
    }
    runFor(std::chrono::seconds(2)); // settle: the proxy switch and the first ticks

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(std::chrono::seconds(seconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;

    const QString log = QString::fromUtf8([&] {
        QFile file(dir.filePath("speed_debug.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    std::printf("wall_seconds=%.1f\ncpu_seconds=%.3f\ncpu_percent_of_one_core=%.3f\nhealth_ok_lines=%lld\n"
                "probe_requests=%lld\nstatus=%s\n",
        elapsed, cpu, 100.0 * cpu / elapsed, qint64(log.count(QStringLiteral("health=OK"))),
        qint64(check.requests().size()), values.status.value().toUtf8().constData());

    finish(vpn.disconnect());
    return 0;
}
