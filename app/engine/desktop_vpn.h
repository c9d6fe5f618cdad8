#pragma once

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/port_listener.h"
#include "core/preferences.h"
#include "engine/core_log_sink.h"
#include "engine/desktop_platform.h"
#include "engine/engine_state.h"
#include "engine/tunnel_control.h"
#include "model/connection_values.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

// How the engine turns share links into the core's configuration text. The text is UTF-8 as
// the file holds it: a large subscription's configuration runs to megabytes, and it goes from
// the builder to the file without a conversion.
struct CoreConfigFunctions {
    // The whole configuration for the links, with the shipped rule sets and the bypass already
    // in it; throws when no link gives a tunnel node.
    // controlSecret guards the core's control interface (engine/control_secret.h).
    std::function<std::string(const QStringList& links, bool ruDirect, qint64 nodeShift, bool bypassOn,
        const std::string& controlSecret)>
        build;
    // Rewrites of a finished text, for the previous connect's file when no fresh one could be
    // built; they never fail (a problem gives the text unchanged).
    std::function<std::string(const std::string& config)> useLocalRuleSets;
    std::function<std::string(const std::string& config, bool bypassOn)> applyBypass;
};

// The statistics poll as the supervisor drives it: start() each time a core proves ready,
// right after "CONNECTED" and before the system proxy is switched on; stop() whenever the
// core stops or exits.
struct StatsPollHooks {
    std::function<void()> start;
    std::function<void()> stop;
};

// What the engine needs from the rest of the program.
struct DesktopVpnDeps {
    Clock& clock;
    Preferences& preferences; // the user's toggles, read afresh at each connect
    ConnectionValues& values; // status, speed, bypassOn
    CoreConfigFunctions config;
    std::function<QStringList()> linksToConnect; // the subscription store's choice
    std::function<QString()> appSupportDir; // asked at every connect
    // The system proxy, the virtual adapters and the core's processes.
    DesktopPlatform platform;
    // Who holds a loopback port the core needs, asked once a start has failed.
    std::function<std::optional<PortListener>(int port)> portListener = loopbackListener;
};

// The desktop tunnel engine: supervises one tarn-core.exe child, the user's system proxy
// and the virtual adapter it leaves behind, and reconnects when the engine itself lost the
// tunnel. It decides what happens when; the platform's pieces do it to the machine. One
// instance per process, made by the composition root.
//
// The user's last action decides. connect, disconnect and restart are the user's actions:
// each moves the one intent on (EngineState), and everything begun under the earlier intent
// (a connect and each of its waits, the restart's pause, a heal pass, a revive, a reconnect
// loop and its pauses, the adapter wait, a poll tick and its verdict) ends at its next wait
// without touching what the newer intent owns: a superseded connect ends only the core it
// started, by its process id, never the recorded core, the proxy, the poll or the adapters.
// docs/ARCHITECTURE.md draws the states.
//
// Publishing rules (ConnectionValues):
//  - connect publishes "CONNECTING" at once, then exactly one of "CONNECTED" (core alive
//    4 s after its start) or "DISCONNECTED" (no configuration, start failure, three quick
//    deaths), unless a newer connect or a disconnect superseded it: then nothing more.
//    startFailure is emptied with "CONNECTING" and, when the start itself failed, names the
//    cause just before that "DISCONNECTED" (a file that cannot be written, the core missing
//    or not startable, a port taken, the core's own error line).
//  - disconnect ends with "DISCONNECTED" unless a newer user action superseded it during its
//    stop; stopCore publishes no status.
//  - restart publishes "DISCONNECTED" once the old core is down, then connects like connect.
//  - A ready core that exits by itself publishes "DISCONNECTED" and may be revived.
//  - blockedUntilTunnel is true exactly while the kill switch holds the traffic guard: the
//    user's on stands, the switch is on and no ready core runs under "CONNECTED".
// The user's off stays off until the next on. Nothing here ever fails towards its caller.
class DesktopVpn final : public TunnelControl {
public:
    explicit DesktopVpn(DesktopVpnDeps deps);
    ~DesktopVpn() override;
    // Teardown, before anything the engine's waits could resume into goes: ends every
    // suspended wait (the poll stopped, every intent superseded, the proxy's switches
    // released) while all of it is still alive. Touches nothing on the machine.
    void shutDown();
    DesktopVpn(const DesktopVpn&) = delete;
    DesktopVpn& operator=(const DesktopVpn&) = delete;

    // Supervisor: the user's three actions.
    QCoro::Task<> connect(QStringList links);
    QCoro::Task<> disconnect();
    // Disconnect, 600 ms, connect with the store's links, as one action: a user action
    // during any of it ends it there. With no links it stays off.
    QCoro::Task<> restart();
    // Stops the poll, zeroes the speed, withdraws the proxy (not waited for), kills the core
    // and, unless a newer action began meanwhile, every orphan. Publishes no status.
    QCoro::Task<> stopCore() override;
    // The guard over the engine's own restarts: held from the moment a restart, a heal or a
    // revive stops the old core until the connect after it ends still current (ready, or given
    // up with the network restored); a disconnect lifts it at once. liftTraffic ends only that
    // hold: with the kill switch on and the user's on standing, the block stays while the
    // tunnel is not up.
    QCoro::Task<> holdTraffic() override;
    void liftTraffic() override;
    // The user turned the kill switch (model/kill_switch.h, read here): on, with the user's on
    // standing and the tunnel not up, holds at once; off lifts at once unless a restart of the
    // engine's own holds.
    void killSwitchChanged();
    // Start-up clean-up: orphan cores, stale adapters, the system proxy.
    QCoro::Task<> cleanupStale();

    // Never fails. Switches run one at a time in the order asked; one still waiting when a
    // newer one is asked is dropped (the newest decides).
    QCoro::Task<> setSystemProxy(bool on) override;
    // Completes once no proxy switch runs or waits.
    QCoro::Task<> waitProxySettled();

    // Reconnect loop.
    QCoro::Task<bool> canReconnect() override;
    // Up to ten connects, 30 s apart, under the intent of the moment; stops when the intent
    // moves on, on a tunnel already up, or with nothing to connect to. A call while a loop of
    // the same intent runs returns at once; one while a loop of an earlier intent is still
    // ending waits for it and then runs. Every line is prefixed with the tag.
    QCoro::Task<> reconnectWithRetry(QString tag) override;

    void setStatsPoll(StatsPollHooks hooks) { m_statsPoll = std::move(hooks); }
    // Why a connect now could not bring the tunnel up, known before it starts anything.
    std::optional<CorePrivilegeGap> missingCorePrivilege() const
    {
        return m_deps.platform.cores->missingPrivilege();
    }
    // The control interface's secret of the core that proved ready last: the poll sends it.
    const std::string& controlSecret() const { return m_state.controlSecret; }

    // What the statistics poll and the heal pass read and call.
    bool coreRunning() const override { return bool(m_state.coreProcess); }
    QString connectSource() const override { return m_state.connectSource; }
    bool proxyWanted() const override { return m_state.proxyWanted; }
    HealCounters& healCounters() override { return m_state.heal; }
    qint64 nodeCount() const override { return m_state.links.size(); }
    const QStringList& connectLinks() const { return m_state.links; }
    quint64 generation() const override { return m_state.connectGeneration.value(); }
    QCoro::Task<bool> pauseWithin(quint64 generation, std::chrono::milliseconds duration) override;
    void dbg(const QString& message) override { m_log.write(message); }

private:
    // The user's action: moves the intent on, records whether it is an on, and answers its serial.
    quint64 beginIntent(bool on);
    // Holds or lifts the platform's block as the engine's own restarts and the kill switch
    // want it now; the kill switch's part is published as blockedUntilTunnel.
    void updateGuard();
    bool killSwitchHolds() const;
    bool intentCurrent(quint64 intent) const { return m_state.reconnectGeneration == intent; }
    bool attemptCurrent(quint64 generation) const { return m_state.connectGeneration == generation; }
    // One connect under the intent of the moment (the user's, the restart's or the loop's).
    QCoro::Task<> connectAttempt(QStringList links);
    QCoro::Task<> connectGuarded(quint64 generation, QStringList links);
    QCoro::Task<> reconnectLoop(QString tag, quint64 intent);
    // False when neither the links nor the previous connect's file give a configuration.
    // The file holds controlSecret, whichever of the two it came from; only its owner may read it.
    bool writeConfig(const QStringList& links, const QString& configPath, const std::string& controlSecret);
    void watchCoreExit(const ChildProcess* process, quint64 generation,
        const std::shared_ptr<CoreLogSink>& sink, int exitCode);
    QCoro::Task<> revive(quint64 generation);
    QCoro::Task<> killOrphanCores() { return m_deps.platform.cores->stopOrphans(); }
    QCoro::Task<> removeStaleTunAdapters(bool includeActive = false)
    {
        return m_deps.platform.adapters->removeStale(includeActive);
    }
    // Returns once the adapter of an earlier core has gone, removing it by force when it
    // stays too long; at the next wait once the connect is superseded. Answers whether the
    // connect is still current.
    QCoro::Task<bool> waitTunGone(quint64 generation);
    void clearHealCounters();
    void startStatsPoll();
    void stopStatsPoll();
    void setStatus(const QString& status) { m_deps.values.status.set(status); }
    // A current connect's end without a tunnel: the cause, when known, then "DISCONNECTED".
    void failConnect(std::optional<StartFailure> cause);
    // Why the core stopped within its readiness wait on the last attempt.
    StartFailure whyCoreStopped(const QString& logPath, const QString& errorLine) const;

    DesktopVpnDeps m_deps;
    EngineState m_state;
    DebugLog m_log;
    StatsPollHooks m_statsPoll;
    // Every status change may raise or end the kill switch's block.
    int m_statusListener;
};
