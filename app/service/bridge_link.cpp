/*
 * Feeds the native bridge's state and statistics into the shared connection values. A sync first
 * runs ensureInit, which creates a client, initializes it, subscribes to both streams and marks
 * the bridge ready at the end; then it reads the current state once. Each statistics event also
 * goes to the watchdog, whose callback spawns fixNoDownlink to bring the tunnel down and up again.
 */
#include "service/bridge_link.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/spawn.h"

#include <QFile>

using namespace std::chrono_literals;

QString statusFromBridge(VpnConnectionState state)
{
    switch (state) {
    case VpnConnectionState::connected:
        return status::kConnected;
    case VpnConnectionState::connecting:
    case VpnConnectionState::preparing:
        return status::kConnecting;
    // A state not named above, including one added to the enum later, counts as disconnected.
    default:
        return status::kDisconnected;
    }
}

// The watchdog copies serviceSource from m_actions, because the actions parameter has already been
// moved from. This relies on m_actions being declared before m_watchdog.
BridgeLink::BridgeLink(ConnectionValues& values, ZazevirVpnPlatform& platform, TunnelProbe& probe,
    Clock& clock, std::function<std::optional<QString>()> externalStorageDir, TunnelActions actions)
    : m_values(values)
    , m_platform(platform)
    , m_probe(probe)
    , m_clock(clock)
    , m_externalStorageDir(std::move(externalStorageDir))
    , m_actions(std::move(actions))
    , m_watchdog(clock, values.status, m_actions.serviceSource, [this] { spawn(fixNoDownlink()); })
{
}

BridgeLink::~BridgeLink() = default;

QCoro::Task<> BridgeLink::syncState()
{
    co_await ensureInit();
    // The local share keeps this client alive while getState is awaited, even if an overlapping
    // sync replaces m_bridgeClient.
    const std::shared_ptr<ZazevirVpn> client = m_bridgeClient;
    try {
        const VpnConnectionState state = co_await client->getState();
        m_values.status.set(statusFromBridge(state));
    } catch (...) {
        // The events will bring the state soon enough; an unreadable one changes nothing.
        qCWarning(lcBridge).noquote() << "reading the state failed:" << failureText();
    }
}

QCoro::Task<> BridgeLink::ensureInit()
{
    if (m_bridgeReady)
        co_return;
    const auto client = std::make_shared<ZazevirVpn>(m_platform);
    m_bridgeClient = client;
    co_await client->initialize();

    // Reached only once initialize has succeeded, so a client that failed to start never gets
    // listeners that write into the connection values.
    m_stateEvents = client->stateStream().listen(
        [this](VpnConnectionState state) { m_values.status.set(statusFromBridge(state)); });
    m_statsEvents = client->statsStream().listen(
        [this](const VpnRuntimeStats& stats) {
            m_values.speed.set(makeSpeed(stats.downloadSpeed, stats.uploadSpeed));
            watchWedged(stats.downloadSpeed, stats.uploadSpeed);
        },
        [](const std::exception_ptr& failure) {
            qCWarning(lcBridge).noquote() << "statistics stream failed:" << failureText(failure);
        });
    co_await purgeCoreCache();
    co_await m_probe.restorePort();
    // Set last, so a throw from an earlier step makes the next sync run the whole start-up again
    // with a new client.
    m_bridgeReady = true;
}

QCoro::Task<> BridgeLink::purgeCoreCache()
{
    try {
        const std::optional<QString> dir = m_externalStorageDir();
        if (!dir)
            co_return;
        const QString cache = *dir + QStringLiteral("/cache.db");
        if (QFile::exists(cache))
            QFile::remove(cache);
    } catch (...) {
        // A stale cache only costs the core a slower start.
        qCWarning(lcBridge).noquote() << "purging the core cache failed:" << failureText();
    }
}

QCoro::Task<> BridgeLink::fixNoDownlink()
{
    try {
        const bool handled = co_await m_actions.softReconnect(QStringLiteral("no_downlink"));
        if (handled)
            co_return;
        // The full cycle runs only when the soft reconnect answers false. A throw from disconnect
        // skips the wait and the connect as well.
        co_await m_actions.disconnect();
        co_await m_clock.sleep(500ms);
        co_await m_actions.connect();
    } catch (...) {
        // The next wedged stretch tries again.
        qCWarning(lcBridge).noquote() << "fixing a wedged tunnel failed:" << failureText();
    }
}
