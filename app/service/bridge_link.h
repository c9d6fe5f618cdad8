#pragma once

#include "bridge/zazevir_vpn.h"
#include "model/connection_values.h"
#include "service/tunnel_probe.h"
#include "service/wedge_watchdog.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The VPN service's path through the native core bridge, for hosts that provide one: brings
// the bridge up once, then mirrors its state and statistics into the connection values and
// watches for a tunnel without downlink. On a host without the bridge (the desktop) every
// sync fails at the bridge's first call, changes nothing, and the next sync starts over.
class BridgeLink {
public:
    // What the no-downlink fix drives: the VPN service's own operations.
    struct TunnelActions {
        std::function<QCoro::Task<bool>(QString reason)> softReconnect;
        std::function<QCoro::Task<>()> disconnect;
        std::function<QCoro::Task<>()> connect;
        std::function<QString()> serviceSource;
    };

    BridgeLink(ConnectionValues& values, ZazevirVpnPlatform& platform, TunnelProbe& probe, Clock& clock,
        std::function<std::optional<QString>()> externalStorageDir, TunnelActions actions);
    ~BridgeLink();

    // Brings the bridge up if needed (its failure ends the sync, status untouched), then
    // stores the bridge's current state into status (a failure there is swallowed).
    QCoro::Task<> syncState();

    bool bridgeReady() const { return m_bridgeReady; }
    const WedgeWatchdog& watchdog() const { return m_watchdog; }

private:
    QCoro::Task<> ensureInit();
    QCoro::Task<> purgeCoreCache();
    void watchWedged(qint64 down, qint64 up) { m_watchdog.watch(down, up); }
    QCoro::Task<> fixNoDownlink();

    ConnectionValues& m_values;
    ZazevirVpnPlatform& m_platform;
    TunnelProbe& m_probe;
    Clock& m_clock;
    std::function<std::optional<QString>()> m_externalStorageDir;
    TunnelActions m_actions;
    WedgeWatchdog m_watchdog;

    // Shared with a start-up under way, which must outlive a replacement by a later sync.
    std::shared_ptr<ZazevirVpn> m_bridgeClient;
    bool m_bridgeReady = false;
    SubscriptionPtr m_stateEvents;
    SubscriptionPtr m_statsEvents;
};

// connected -> "CONNECTED"; connecting, preparing -> "CONNECTING"; the rest "DISCONNECTED".
QString statusFromBridge(VpnConnectionState state);
