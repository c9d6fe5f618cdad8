#pragma once

#include "core/observable.h"
#include "model/connection_values.h"
#include "model/core_privilege_gap.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class BridgeLink;
class DesktopVpn;

// connect with nothing to connect to.
class NoServersError : public std::runtime_error {
public:
    NoServersError()
        : std::runtime_error("no servers in subscription")
    {
    }
};

// connect when the core could not set up its adapter (on Linux: its file lacks cap_net_admin).
class CorePrivilegeError : public std::runtime_error {
public:
    explicit CorePrivilegeError(CorePrivilegeGap gap)
        : std::runtime_error("the core lacks the right to set up the network")
        , m_gap(std::move(gap))
    {
    }
    const CorePrivilegeGap& gap() const { return m_gap; }

private:
    CorePrivilegeGap m_gap;
};

// The one place the user interface asks for the tunnel to go up or down, and the owner of
// the connection values that the engine writes and the screen follows.
class VpnService {
public:
    VpnService(ConnectionValues& values, DesktopVpn& engine, std::function<QStringList()> linksToConnect);

    // Connects through the engine with the store's links; throws NoServersError when there are
    // none, and CorePrivilegeError when the core could not set up its adapter, both changing
    // nothing. Completes when the engine's connect does.
    QCoro::Task<> connect();
    // Speed to [0, 0] first, then the engine's disconnect, whatever the current status.
    QCoro::Task<> disconnect();
    // Speed to [0, 0] first, then the engine's restart: disconnect, 600 ms, connect with the
    // store's links (none: it stays off), one action that a later one ends where it stands.
    QCoro::Task<> restart();
    // The user turned the kill switch, already stored: the engine holds or lifts at once.
    void applyKillSwitch();

    Observable<QString>& status() { return m_values.status; }
    Observable<Speed>& speed() { return m_values.speed; }
    Observable<bool>& bypassOn() { return m_values.bypassOn; }
    ConnectionValues& values() { return m_values; }
    // "tarn" from the first connect on.
    const QString& serviceSource() const { return m_serviceSource; }

    // The path through the native core bridge (vpn_service_bridge.cpp, bridge_link.h). The
    // home screen starts it without waiting, at its start and on every return to the
    // foreground, and ignores its outcome: without the bridge (the desktop) it fails as not
    // implemented and changes nothing.
    QCoro::Task<> syncState();
    // Answers false at once; its one caller, the no-downlink watchdog, then disconnects and
    // connects instead.
    QCoro::Task<bool> softReconnect(QString reason);
    // Set once by the composition root, which owns the bridge path.
    void attachBridge(BridgeLink& bridge) { m_bridge = &bridge; }

private:
    ConnectionValues& m_values;
    DesktopVpn& m_engine;
    std::function<QStringList()> m_linksToConnect;
    QString m_serviceSource;
    BridgeLink* m_bridge = nullptr;
};
