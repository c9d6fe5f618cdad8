#pragma once

#include "core/process_runner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Runs one of the short Windows tools ("reg", "taskkill") as the engine always does: within
// the tools' limit, the process killed when it passes, with one warning. A hung tool must
// not keep a switch, a stop or the start-up waiting for good. Throws what the runner throws
// (the tool could not be started).
QCoro::Task<ProcessResult> runTool(ProcessRunner& processes, QString program, QStringList arguments);
