/*
 * Assembles the engine from the caller's inputs, with the configuration functions made over the
 * given rule sets and the platform pieces chosen at compile time.
 */
#include "startup/shipped_engine.h"

#include "engine/core_config_functions.h"
#include "engine/linux_platform.h"

namespace {

// The pieces of the system this build runs on.
DesktopPlatform systemPlatform(Clock& clock, ProcessRunner& processes, QString executableDir,
    std::function<QStringList()> interfaceAddresses)
{
#ifdef _WIN32
    return windowsToolsPlatform(clock, processes, std::move(executableDir), std::move(interfaceAddresses));
#else
    // Every build without _WIN32 lands here; there is no third choice.
    return linuxDesktopPlatform(clock, processes, std::move(executableDir), std::move(interfaceAddresses));
#endif
}

} // namespace

std::unique_ptr<DesktopVpn> makeShippedDesktopVpn(ShippedEngineInputs inputs)
{
    // inputs is this function's own object, so its callbacks and folder can be moved out; clock,
    // preferences, values and processes are references to objects the caller owns.
    return std::make_unique<DesktopVpn>(DesktopVpnDeps {
        .clock = inputs.clock,
        .preferences = inputs.preferences,
        .values = inputs.values,
        .config = coreConfigFunctions(inputs.ruleSets),
        .linksToConnect = std::move(inputs.linksToConnect),
        .appSupportDir = std::move(inputs.appSupportDir),
        .platform = systemPlatform(inputs.clock, inputs.processes, std::move(inputs.executableDir),
            std::move(inputs.interfaceAddresses)),
    });
}
