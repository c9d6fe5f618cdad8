#include "engine/core_config_functions.h"

#include "engine/bypass.h"
#include "engine/config_builder.h"

CoreConfigFunctions coreConfigFunctions(const RuleSetFolder& folder)
{
    return CoreConfigFunctions {
        .build =
            [folder](const QStringList& links, bool ruDirect, qint64 nodeShift, bool bypassOn,
                const std::string& controlSecret) {
                return coreconfig::buildConfigFromLinks(links, ruDirect, nodeShift, folder, bypassOn,
                    controlSecret, coreconfig::kThisSystemTunRouting);
            },
        .useLocalRuleSets
        = [folder](const std::string& config) { return coreconfig::useLocalRuleSets(config, folder); },
        .applyBypass = &coreconfig::applyBypass,
    };
}
