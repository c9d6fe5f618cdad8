#include "core/bounded_tool.h"

QCoro::Task<ProcessResult> runTool(
    ProcessRunner& processes, QString program, QStringList arguments, const QLoggingCategory& category)
{
    ProcessResult result = co_await processes.run(program, arguments, kToolLimit, OnTimeout::Kill);
    if (!result.finished) {
        qCWarning(category).noquote() << program << arguments.value(0) << "did not finish within"
                                      << std::chrono::seconds(kToolLimit).count() << "s and was killed";
    }
    co_return result;
}
