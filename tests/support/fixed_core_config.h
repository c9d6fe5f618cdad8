#pragma once

#include "engine/desktop_vpn.h"

#include <string>

// Configuration functions for engine tests that are not about the configuration: the same
// text for any links, and a finished text left as it is.
inline CoreConfigFunctions fixedCoreConfig(std::string text = "{\"inbounds\":[]}")
{
    return CoreConfigFunctions {
        .build = [text](const QStringList&, bool, qint64, bool, const std::string&) { return text; },
        .useLocalRuleSets = [](const std::string& config) { return config; },
        .applyBypass = [](const std::string& config, bool) { return config; },
    };
}
