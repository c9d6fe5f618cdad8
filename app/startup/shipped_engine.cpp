#include "startup/shipped_engine.h"

#include "engine/core_config_functions.h"

std::unique_ptr<DesktopVpn> makeShippedDesktopVpn(ShippedEngineInputs inputs)
{
    return std::make_unique<DesktopVpn>(DesktopVpnDeps {
        .clock = inputs.clock,
        .preferences = inputs.preferences,
        .values = inputs.values,
        .config = coreConfigFunctions(inputs.ruleSets),
        .linksToConnect = std::move(inputs.linksToConnect),
        .appSupportDir = std::move(inputs.appSupportDir),
        .platform = windowsToolsPlatform(inputs.clock, inputs.processes, std::move(inputs.executableDir),
            std::move(inputs.interfaceAddresses)),
    });
}
