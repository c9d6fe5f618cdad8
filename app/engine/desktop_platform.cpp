#include "engine/desktop_platform.h"

#include "engine/pnp_tunnel_adapters.h"
#include "engine/registry_system_proxy.h"
#include "engine/taskkill_core_processes.h"
#ifdef _WIN32
#include "engine/core_contract.h"
#include "engine/wfp_traffic_guard.h"
#endif

DesktopPlatform windowsToolsPlatform(
    Clock& clock, ProcessRunner& processes, QString binDir, std::function<QStringList()> interfaceAddresses)
{
    return DesktopPlatform {
        .proxy = std::make_unique<RegistrySystemProxy>(processes),
        .adapters = std::make_unique<PnpTunnelAdapters>(processes, std::move(interfaceAddresses)),
        .cores = std::make_unique<TaskkillCoreProcesses>(clock, processes, binDir),
#ifdef _WIN32
        .guard = std::make_unique<WfpTrafficGuard>(corecontract::corePath(binDir)),
#endif
    };
}
