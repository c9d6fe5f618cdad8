#include "engine/core_config_functions.h"

#include "engine/bypass.h"
#include "engine/config_builder.h"

CoreConfigFunctions coreConfigFunctions(const RuleSetFolder& folder)
{
    return CoreConfigFunctions {
        .build =
            [folder](const QStringList& links, bool ruDirect, qint64 nodeShift, bool bypassOn) {
                return QString::fromStdString(
                    coreconfig::buildConfigFromLinks(links, ruDirect, nodeShift, folder, bypassOn));
            },
        .useLocalRuleSets =
            [folder](const QString& config) {
                return QString::fromStdString(coreconfig::useLocalRuleSets(config.toStdString(), folder));
            },
        .applyBypass =
            [](const QString& config, bool bypassOn) {
                return QString::fromStdString(coreconfig::applyBypass(config.toStdString(), bypassOn));
            },
    };
}
