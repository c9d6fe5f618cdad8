/*
 * Assembles the Linux pieces into one struct that owns them; the adapters piece keeps a reference
 * to the process runner, which must therefore outlive the result.
 */
#include "engine/linux_platform.h"

#include "engine/desktop_system_proxy.h"
#include "engine/helper_traffic_guard.h"
#include "engine/route_rule_tunnel_adapters.h"
#include "engine/signal_core_processes.h"

DesktopPlatform linuxDesktopPlatform(
    Clock& clock, ProcessRunner& processes, QString binDir, std::function<QStringList()> interfaceAddresses)
{
    // binDir goes to three pieces and is passed unmoved; interfaceAddresses has one taker and is
    // moved.
    return DesktopPlatform {
        .proxy = std::make_unique<DesktopSystemProxy>(desktopProxySettings(processes,
            qEnvironmentVariable("XDG_CURRENT_DESKTOP"), qEnvironmentVariable("KDE_SESSION_VERSION"))),
        .adapters
        = std::make_unique<RouteRuleTunnelAdapters>(processes, binDir, std::move(interfaceAddresses)),
        .cores = std::make_unique<SignalCoreProcesses>(clock, processes, binDir),
        .guard = std::make_unique<HelperTrafficGuard>(clock, processes, binDir),
    };
}
