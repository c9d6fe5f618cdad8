#pragma once

#include "core/process_runner.h"
#include "model/core_privilege_gap.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Starting and ending the core's processes.
class CoreProcesses {
public:
    virtual ~CoreProcesses() = default;

    // Starts the core on a configuration file; throws when it cannot be started (a
    // StartFailureError, model/start_failure.h, where it can tell why).
    virtual QCoro::Task<std::shared_ptr<ChildProcess>> start(QString configPath, ChildOutput output) = 0;
    // Ends the core and its children, and waits (for a while) until it is seen gone. Never fails.
    virtual QCoro::Task<> stop(std::shared_ptr<ChildProcess> core) = 0;
    // Ends every core process on the machine, also those no handle of ours reaches. Never fails.
    virtual QCoro::Task<> stopOrphans() = 0;
    // Why a core started now could not set up its adapter, as far as its file tells before
    // a start; nothing when it could, or where the system has no such question.
    virtual std::optional<CorePrivilegeGap> missingPrivilege() const { return std::nullopt; }
};
