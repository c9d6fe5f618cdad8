#include "engine/bounded_tool.h"

#include "core/log_categories.h"
#include "engine/engine_constants.h"

using namespace engine;

QCoro::Task<ProcessResult> runTool(ProcessRunner& processes, QString program, QStringList arguments)
{
    ProcessResult result = co_await processes.run(program, arguments, kToolLimit, OnTimeout::Kill);
    if (!result.finished) {
        qCWarning(lcEngine).noquote() << program << arguments.value(0) << "did not finish within"
                                      << std::chrono::seconds(kToolLimit).count() << "s and was killed";
    }
    co_return result;
}
