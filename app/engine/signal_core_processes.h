#pragma once

#include "core/clock.h"
#include "engine/core_processes.h"

// The core on Linux: tarn-core beside the program, ended by signals. SIGTERM first, since only
// a core that ends by itself removes its policy rules; SIGKILL only when it has not ended
// within kCoreEndWait, and tarn-netclean after it for the rules it left. The cores no handle
// reaches are found in /proc (our real uid, the core's path as argv[0]) and ended the same way
// through pidfds.
class SignalCoreProcesses final : public CoreProcesses {
public:
    // binDir: where tarn-core and tarn-netclean lie, also the core's working directory;
    // procRoot: the /proc tree to look for orphans in.
    SignalCoreProcesses(
        Clock& clock, ProcessRunner& processes, QString binDir, QString procRoot = QStringLiteral("/proc"));

    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString configPath, ChildOutput output) override;
    QCoro::Task<> stop(std::shared_ptr<ChildProcess> core) override;
    QCoro::Task<> stopOrphans() override;
    // The core's file must carry cap_net_admin on a mount that honours it.
    std::optional<CorePrivilegeGap> missingPrivilege() const override;

private:
    Clock& m_clock;
    ProcessRunner& m_processes;
    QString m_binDir;
    QString m_procRoot;
};
