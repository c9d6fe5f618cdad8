#pragma once

#include "core/process_runner.h"
#include "engine/tunnel_adapters.h"

#include <QStringList>

#include <functional>

// The core's adapters as Windows' Plug and Play sees them: listed and removed by a PowerShell
// command, found by the core's address among the machine's interfaces.
class PnpTunnelAdapters final : public TunnelAdapters {
public:
    // interfaceAddresses: every address of every non-loopback interface, as text.
    PnpTunnelAdapters(ProcessRunner& processes, std::function<QStringList()> interfaceAddresses);

    QCoro::Task<> removeStale(bool includeActive) override;
    bool present() const override;

private:
    ProcessRunner& m_processes;
    std::function<QStringList()> m_interfaceAddresses;
};
