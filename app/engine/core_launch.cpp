#include "engine/core_launch.h"

#include "engine/core_contract.h"
#include "model/start_failure.h"

#include <QFileInfo>

ProcessSpec coreLaunch(const QString& binDir, const QString& configPath)
{
    ProcessSpec launch;
    launch.program = corecontract::corePath(binDir);
    launch.arguments = corecontract::coreArguments(configPath);
    launch.workingDirectory = binDir;
    for (const auto& [name, value] : corecontract::kCoreEnvironment)
        launch.addedEnvironment.append(qMakePair(QString::fromUtf8(name), QString::fromUtf8(value)));
    return launch;
}

QCoro::Task<std::shared_ptr<ChildProcess>> startCore(
    ProcessRunner& processes, QString binDir, QString configPath, ChildOutput output)
{
    ProcessSpec launch = coreLaunch(binDir, configPath);
    const QString program = launch.program;
    try {
        co_return co_await processes.start(std::move(launch), std::move(output));
    } catch (const ProcessStartError& error) {
        // The platform's words stay for the log; the user is told which of the two it was.
        const bool missing = !QFileInfo::exists(program);
        throw StartFailureError(
            StartFailure(
                missing ? StartFailure::Cause::CoreMissing : StartFailure::Cause::CoreNotStartable, program),
            error.what());
    }
}
