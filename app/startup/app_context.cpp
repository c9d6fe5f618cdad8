#include "startup/app_context.h"

#include "bridge/method_channel_zazevir_vpn.h"
#include "core/app_paths.h"
#include "engine/control_api_latency.h"
#include "engine/control_api_totals.h"
#include "engine/network_interfaces.h"
#include "engine/rule_sets.h"
#include "engine/tunnel_alive.h"
#include "startup/shipped_engine.h"

AppContext::~AppContext()
{
    if (desktopVpn)
        desktopVpn->shutDown();
    bridge.reset();
    probePort.reset();
    bridgePlatform.reset();
    vpn.reset();
    statsPoll.reset();
    tunnelProbe.reset();
    coreTotals.reset();
    desktopVpn.reset();
    processes.reset();
    subStore.reset();
}

std::unique_ptr<AppContext> AppContext::createDefault()
{
    auto context = std::make_unique<AppContext>();
    context->clock = std::make_unique<SystemClock>();
    context->preferences = openSystemPreferences();
    context->http = std::make_unique<QtHttpClient>();
    context->subStore = std::make_unique<SubStore>(*context->preferences, *context->http, *context->clock);
    const auto linksToConnect = [store = context->subStore.get()] { return store->linksToConnect(); };
    context->processes = makeSystemProcessRunner(*context->clock);
    context->desktopVpn = makeShippedDesktopVpn(ShippedEngineInputs {
        .clock = *context->clock,
        .preferences = *context->preferences,
        .values = context->connection,
        .processes = *context->processes,
        .linksToConnect = linksToConnect,
        .appSupportDir = appSupportDir,
        .executableDir = executableDir(),
        .interfaceAddresses = systemInterfaceAddresses,
        .ruleSets = RuleSetFolder::installed(),
    });
    context->coreTotals = std::make_unique<ControlApiTotals>(
        *context->http, [vpn = context->desktopVpn.get()] { return vpn->controlSecret(); });
    context->tunnelProbe = std::make_unique<TunnelAlive>(*context->http);
    context->statsPoll = std::make_unique<StatsPoll>(*context->clock, *context->coreTotals,
        *context->tunnelProbe, *context->desktopVpn, context->connection);
    context->coreLatency = std::make_unique<ControlApiLatency>(
        *context->http, [vpn = context->desktopVpn.get()] { return vpn->controlSecret(); });
    context->latencyReader = std::make_unique<LatencyReader>(*context->clock, *context->coreLatency,
        context->connection, [vpn = context->desktopVpn.get()] { return vpn->connectLinks(); });
    context->desktopVpn->setStatsPoll(
        { [poll = context->statsPoll.get(), latency = context->latencyReader.get()] {
             poll->start();
             latency->start();
         },
            [poll = context->statsPoll.get(), latency = context->latencyReader.get()] {
                poll->stop();
                latency->stop();
            } });
    context->vpn = std::make_unique<VpnService>(context->connection, *context->desktopVpn, linksToConnect);
    VpnService& vpn = *context->vpn;
    context->bridgePlatform = std::make_unique<MethodChannelZazevirVpn>(context->channels, *context->clock);
    context->probePort = std::make_unique<TunnelProbe>(*context->preferences);
    context->bridge = std::make_unique<BridgeLink>(context->connection, *context->bridgePlatform,
        *context->probePort, *context->clock, externalStorageDir,
        BridgeLink::TunnelActions {
            .softReconnect = [&vpn](QString reason) { return vpn.softReconnect(std::move(reason)); },
            .disconnect = [&vpn] { return vpn.disconnect(); },
            .connect = [&vpn] { return vpn.connect(); },
            .serviceSource = [&vpn] { return vpn.serviceSource(); },
        });
    vpn.attachBridge(*context->bridge);
    return context;
}
