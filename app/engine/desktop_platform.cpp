/*
 * Assembles the engine's platform from the pieces that run Windows tools, all given the same
 * process runner.
 */
#include "engine/desktop_platform.h"

#include "engine/pnp_tunnel_adapters.h"
#include "engine/registry_system_proxy.h"
#include "engine/taskkill_core_processes.h"

DesktopPlatform windowsToolsPlatform(
    Clock& clock, ProcessRunner& processes, QString binDir, std::function<QStringList()> interfaceAddresses)
{
    // Designated initializers must keep the member order of DesktopPlatform; binDir and
    // interfaceAddresses are moved, so each can serve one piece only.
    return DesktopPlatform {
        .proxy = std::make_unique<RegistrySystemProxy>(processes),
        .adapters = std::make_unique<PnpTunnelAdapters>(processes, std::move(interfaceAddresses)),
        .cores = std::make_unique<TaskkillCoreProcesses>(clock, processes, std::move(binDir)),
    };
}
