#include "startup/app_context.h"

#include "core/app_paths.h"
#include "engine/network_interfaces.h"

namespace {

// Until the subscription store and the configuration builder are wired in, there is
// nothing to connect to and no configuration to build.
QStringList noLinks()
{
    return {};
}

CoreConfigFunctions coreConfigFunctions()
{
    return CoreConfigFunctions {
        .build = [](const QStringList&, bool, qint64) -> QString {
            throw std::runtime_error("no configuration builder");
        },
        .useLocalRuleSets = [](const QString& config) { return config; },
        .applyBypass = [](const QString& config, bool) { return config; },
    };
}

} // namespace

std::unique_ptr<AppContext> AppContext::createDefault()
{
    auto context = std::make_unique<AppContext>();
    context->clock = std::make_unique<SystemClock>();
    context->preferences = openSystemPreferences();
    context->processes = makeSystemProcessRunner(*context->clock);
    context->desktopVpn = std::make_unique<DesktopVpn>(DesktopVpnDeps {
        .clock = *context->clock,
        .processes = *context->processes,
        .preferences = *context->preferences,
        .values = context->connection,
        .config = coreConfigFunctions(),
        .linksToConnect = noLinks,
        .appSupportDir = appSupportDir,
        .binDir = executableDir(),
        .interfaceAddresses = systemInterfaceAddresses,
    });
    context->vpn = std::make_unique<VpnService>(context->connection, *context->desktopVpn, noLinks);
    return context;
}
