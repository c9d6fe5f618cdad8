#include "engine/core_launch.h"

#include "engine/core_contract.h"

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
