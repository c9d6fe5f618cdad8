#pragma once

#include "core/clock.h"
#include "core/preferences.h"
#include "core/process_runner.h"
#include "engine/desktop_vpn.h"
#include "engine/rule_sets.h"
#include "model/connection_values.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What the program's engine is given from outside. The rest of its assembly (the real
// configuration builder over these rule sets, the platform pieces of the system it was built
// for over this runner) is fixed by makeShippedDesktopVpn, so a test over fakes builds the
// engine the program runs.
struct ShippedEngineInputs {
    Clock& clock;
    Preferences& preferences;
    ConnectionValues& values;
    ProcessRunner& processes;
    std::function<QStringList()> linksToConnect;
    std::function<QString()> appSupportDir;
    QString executableDir; // where the core program lies
    std::function<QStringList()> interfaceAddresses;
    RuleSetFolder ruleSets;
};

std::unique_ptr<DesktopVpn> makeShippedDesktopVpn(ShippedEngineInputs inputs);
