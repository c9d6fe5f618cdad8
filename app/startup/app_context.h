#pragma once

#include "bridge/zazevir_vpn_platform.h"
#include "core/channel_registry.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/process_runner.h"
#include "engine/desktop_vpn.h"
#include "engine/latency_reader.h"
#include "engine/poll_sources.h"
#include "engine/stats_poll.h"
#include "model/connection_values.h"
#include "model/link_delivery.h"
#include "service/bridge_link.h"
#include "service/tunnel_probe.h"
#include "service/vpn_service.h"
#include "subscriptions/sub_store.h"

#include <memory>

// The composition root: the one instance per process of each long-lived piece, with its
// collaborators passed in. Tests build their own pieces with fakes instead.
struct AppContext {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<HttpClient> http;
    // Named channels to native code; the desktop host attaches no handler to any of them.
    ChannelRegistry channels;
    ConnectionValues connection;
    LinkDelivery links;
    // Declared after its collaborators and before the pieces that ask it for links, so it
    // outlives those and goes before its collaborators.
    std::unique_ptr<SubStore> subStore;
    std::unique_ptr<ProcessRunner> processes;
    std::unique_ptr<DesktopVpn> desktopVpn;
    std::unique_ptr<TotalsSource> coreTotals;
    std::unique_ptr<LivenessProbe> tunnelProbe;
    std::unique_ptr<StatsPoll> statsPoll;
    std::unique_ptr<LatencySource> coreLatency;
    std::unique_ptr<LatencyReader> latencyReader;
    std::unique_ptr<VpnService> vpn;
    // The native core bridge and the service's path through it (desktop: never past its first
    // call). The bridge path goes first; the platform it listens on outlives it.
    std::unique_ptr<ZazevirVpnPlatform> bridgePlatform;
    std::unique_ptr<TunnelProbe> probePort;
    std::unique_ptr<BridgeLink> bridge;

    // The production wiring: system clock, system preferences store, Qt network stack,
    // real processes.
    static std::unique_ptr<AppContext> createDefault();

    AppContext() = default;
    // The engine's waits are ended first, while everything they resume into is alive (a
    // verdict waiting for a proxy switch resumes into the poll); then the pieces go, users
    // before what they use.
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;
};
