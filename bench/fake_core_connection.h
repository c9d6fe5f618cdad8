#pragma once

// The real engine, its statistics poll and liveness probe, connected to the fake core with the
// fake Windows tools first on PATH: what the app runs while connected, without a window. Used by
// the programs that measure a connection over real time. The core binds 12434 and 9192.
#include "core/http_client.h"
#include "core/process_runner.h"
#include "engine/bypass.h"
#include "engine/config_builder.h"
#include "engine/control_api_totals.h"
#include "engine/desktop_vpn.h"
#include "engine/rule_sets.h"
#include "engine/stats_poll.h"
#include "engine/tunnel_alive.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

inline void runFor(std::chrono::milliseconds duration)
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

class FakeCoreConnection {
public:
    // The probe fetches checkUrl through the core's proxy; it must answer 204.
    explicit FakeCoreConnection(const QString& checkUrl)
        : m_probe(m_http, TunnelAlive::coreProxy(), checkUrl)
    {
        qputenv("PATH", QByteArray(FAKE_TOOLS_DIR) + ":" + qgetenv("PATH"));
        qputenv("TARN_FAKE_REGISTRY", m_dir.filePath("registry.json").toUtf8());
        qputenv("TARN_FAKE_TASKKILL_SCOPE", FAKE_CORE_DIR);
        qunsetenv("TARN_FAKE_CORE_MODES");
        // The engine looks for the core under its platform name; both point at the fake.
        QDir().mkpath(m_binDir);
        for (const char* name : { "tarn-core", "tarn-core.exe" })
            QFile::link(
                QStringLiteral(FAKE_CORE_DIR "/tarn-core"), QDir(m_binDir).filePath(QLatin1String(name)));
        vpn.setStatsPoll({ [this] { m_poll.start(); }, [this] { m_poll.stop(); } });
    }

    // True once the engine published "CONNECTED".
    bool connect()
    {
        finish(vpn.connect(m_links));
        return values.status.value() == status::kConnected;
    }
    void disconnect() { finish(vpn.disconnect()); }

    // The engine's data folder: tarn_singbox.json, singbox.log, speed_debug.txt.
    QString dataFile(const QString& name) const { return m_dir.filePath(name); }
    QByteArray readDataFile(const QString& name) const
    {
        QFile file(dataFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ConnectionValues values;

private:
    QTemporaryDir m_dir;
    QString m_binDir = m_dir.filePath(QStringLiteral("bin"));
    SystemClock m_clock;
    std::unique_ptr<ProcessRunner> m_processes = makeSystemProcessRunner(m_clock);
    std::unique_ptr<Preferences> m_preferences = openIniPreferences(m_dir.filePath("preferences.ini"));
    QtHttpClient m_http;
    RuleSetFolder m_rules { m_dir.filePath("rulesets") };
    QStringList m_links { QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@node.example:443?security=tls#Node") };

public:
    DesktopVpn vpn { DesktopVpnDeps {
        .clock = m_clock,
        .processes = *m_processes,
        .preferences = *m_preferences,
        .values = values,
        .config = CoreConfigFunctions {
            .build = [this](const QStringList& l, bool ruDirect, qint64 shift) {
                return QString::fromStdString(coreconfig::buildConfigFromLinks(l, ruDirect, shift, m_rules));
            },
            .useLocalRuleSets = [](const QString& config) { return config; },
            .applyBypass = [](const QString& config, bool on) {
                return QString::fromStdString(coreconfig::applyBypass(config.toStdString(), on));
            },
        },
        .linksToConnect = [this] { return m_links; },
        .appSupportDir = [this] { return m_dir.path(); },
        .binDir = m_binDir,
        .interfaceAddresses = [] { return QStringList(); },
    } };

private:
    ControlApiTotals m_totals { m_http };
    TunnelAlive m_probe;
    StatsPoll m_poll { m_clock, m_totals, m_probe, vpn, values };
};
