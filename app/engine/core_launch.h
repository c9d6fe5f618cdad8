#pragma once

#include "core/process_runner.h"

#include <QString>

// How the core is started on every system: its file beside the executable, run in that folder
// on the configuration file, with the core contract's environment added. Only ending it differs
// between systems.
ProcessSpec coreLaunch(const QString& binDir, const QString& configPath);
