#pragma once

#include "core/clock.h"
#include "engine/core_processes.h"

// The core as tarn-core.exe beside the program, started in its folder and ended with
// "taskkill" (by process id, or by image name for the ones no handle reaches).
class TaskkillCoreProcesses final : public CoreProcesses {
public:
    // binDir: where tarn-core.exe lies; also the core's working directory.
    TaskkillCoreProcesses(Clock& clock, ProcessRunner& processes, QString binDir);

    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString configPath, ChildOutput output) override;
    QCoro::Task<> stop(std::shared_ptr<ChildProcess> core) override;
    QCoro::Task<> stopOrphans() override;

private:
    Clock& m_clock;
    ProcessRunner& m_processes;
    QString m_binDir;
};
