#pragma once

#include "core/process_runner.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <chrono>

// "reg" and "taskkill" answer in well under a second; one that hangs is killed after this.
inline constexpr auto kToolLimit = std::chrono::seconds(10);

// Runs one of the short Windows tools ("reg", "taskkill") as every caller must: within the
// tools' limit, the process killed when it passes, with one warning in the caller's category.
// A hung tool must not keep a switch, a stop or the start-up waiting for good. Throws what the
// runner throws (the tool could not be started).
QCoro::Task<ProcessResult> runTool(
    ProcessRunner& processes, QString program, QStringList arguments, const QLoggingCategory& category);
