#pragma once

#include "core/process_runner.h"
#include "engine/tunnel_adapters.h"

#include <QStringList>

#include <functional>

// The core's adapter on Linux. The kernel removes the adapter itself when the core's process
// ends, however it ends; what a killed core leaves are its policy rules, and without them gone
// IPv6 stays unreachable. tarn-netclean removes those. The adapter is found by the core's
// address among the machine's interfaces.
class RouteRuleTunnelAdapters final : public TunnelAdapters {
public:
    // binDir: where tarn-netclean lies; interfaceAddresses: every address of every non-loopback
    // interface, as text.
    RouteRuleTunnelAdapters(
        ProcessRunner& processes, QString binDir, std::function<QStringList()> interfaceAddresses);

    QCoro::Task<> removeStale(bool includeActive) override;
    bool present() const override;

private:
    ProcessRunner& m_processes;
    QString m_binDir;
    std::function<QStringList()> m_interfaceAddresses;
};
