#pragma once

#include "core/clock.h"
#include "core/http_client.h"
#include "core/process_runner.h"
#include "engine/control_api_totals.h"
#include "engine/desktop_vpn.h"
#include "engine/rule_sets.h"
#include "engine/stats_poll.h"
#include "engine/tunnel_alive.h"
#include "local_http_server.h"
#include "model/connection_values.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

class Preferences;

// The real engine with its statistics poll and liveness probe, started against the fake core
// and the fake Windows tools in a private folder; the probe asks a local server. The core
// configuration is built and rewritten as the app does, with the installed rule sets. Uses the ports 12434
// and 9192.
class EngineRig {
public:
    // One plain TLS node: all the idle and soak figures need.
    static QStringList oneNode();

    EngineRig(Clock& clock, QStringList links);
    ~EngineRig();

    // Connects to the fake core and waits for the outcome; false, with a word on standard
    // error, when the core did not come up.
    bool connect();

    DesktopVpn& vpn() { return *m_vpn; }
    ConnectionValues& values() { return m_values; }
    const QStringList& links() const { return m_links; }
    // The core's log of the statistics poll ("health=OK" once a second).
    QString speedLog() const;
    qsizetype probeRequests() const;
    // A file of the engine's data folder (tarn_singbox.json, singbox.log, speed_debug.txt).
    QString dataFile(const QString& name) const { return m_dir.filePath(name); }

private:
    Clock& m_clock;
    QStringList m_links;
    QTemporaryDir m_dir;
    QString m_binDir;
    LocalHttpServer m_check;
    std::unique_ptr<ProcessRunner> m_processes;
    std::unique_ptr<Preferences> m_preferences;
    ConnectionValues m_values;
    QtHttpClient m_http;
    std::unique_ptr<DesktopVpn> m_vpn;
    std::unique_ptr<ControlApiTotals> m_totals;
    std::unique_ptr<TunnelAlive> m_probe;
    std::unique_ptr<StatsPoll> m_poll;
};

// Runs the event loop for that long.
void runFor(std::chrono::milliseconds duration);

// Runs the event loop until the task has finished.
void finish(QCoro::Task<> task);
