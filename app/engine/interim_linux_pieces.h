#pragma once

#include "core/clock.h"
#include "engine/core_processes.h"
#include "engine/tunnel_adapters.h"

#include <QStringList>

#include <functional>

// Stand-ins on Linux until the core's leftover routing rules can be removed and orphaned cores
// found: they do what needs no privilege and no process scan, and say once per call what they
// left out. Neither runs a Windows tool.

// Finds the core's adapter by its address; removes nothing yet.
class AddressOnlyTunnelAdapters final : public TunnelAdapters {
public:
    explicit AddressOnlyTunnelAdapters(std::function<QStringList()> interfaceAddresses);

    QCoro::Task<> removeStale(bool includeActive) override;
    bool present() const override;

private:
    std::function<QStringList()> m_interfaceAddresses;
};

// Starts the core and ends it with SIGTERM, which lets it take its routes down; ends no orphans
// yet.
class TerminatingCoreProcesses final : public CoreProcesses {
public:
    // binDir: where the core lies; also its working directory.
    TerminatingCoreProcesses(Clock& clock, ProcessRunner& processes, QString binDir);

    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString configPath, ChildOutput output) override;
    QCoro::Task<> stop(std::shared_ptr<ChildProcess> core) override;
    QCoro::Task<> stopOrphans() override;

private:
    Clock& m_clock;
    ProcessRunner& m_processes;
    QString m_binDir;
};
