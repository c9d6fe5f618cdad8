#pragma once

#include "core/process_runner.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// How the core is started on every system: its file beside the executable, run in that folder
// on the configuration file, with the core contract's environment added. Only ending it differs
// between systems.
ProcessSpec coreLaunch(const QString& binDir, const QString& configPath);

// Starts the core so launched. When it cannot be started, throws a StartFailureError
// (model/start_failure.h) that tells a missing file from one the system would not start, with
// the platform's own words.
QCoro::Task<std::shared_ptr<ChildProcess>> startCore(
    ProcessRunner& processes, QString binDir, QString configPath, ChildOutput output);
