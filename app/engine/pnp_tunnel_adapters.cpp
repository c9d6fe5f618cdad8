/*
 * Removes tunnel adapters with a single PowerShell pipeline and detects the core's own by its
 * address. Both methods turn an exception into a log line, so a caller of removeStale cannot tell
 * a failed removal from a finished one.
 */
#include "engine/pnp_tunnel_adapters.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "engine/engine_constants.h"

using namespace engine;

PnpTunnelAdapters::PnpTunnelAdapters(
    ProcessRunner& processes, std::function<QStringList()> interfaceAddresses)
    : m_processes(processes)
    , m_interfaceAddresses(std::move(interfaceAddresses))
{
}

QCoro::Task<> PnpTunnelAdapters::removeStale(bool includeActive)
{
    // With includeActive the name alone decides, whatever the status; without it WINTUN devices of
    // other names match too, but only those whose status is not OK.
    const QString command
        = kAdapterListHead + (includeActive ? kEveryProgramAdapter : kBrokenAdapter) + kAdapterRemovalTail;
    const QStringList arguments { QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
        QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-Command"), command };
    try {
        // A PnP call can hang for minutes; the caller goes on after the limit and the
        // PowerShell process is left to finish on its own.
        co_await m_processes.run(kPowerShell, arguments, kPowerShellLimit, OnTimeout::LeaveRunning);
    } catch (...) {
        qCWarning(lcEngine).noquote() << "removing stale adapters failed:" << failureText();
    }
}

bool PnpTunnelAdapters::present() const
{
    try {
        return m_interfaceAddresses().contains(kTunAddress);
    } catch (...) {
        qCWarning(lcEngine).noquote() << "listing the network interfaces failed:" << failureText();
        // A failed listing reads the same as an absent adapter.
        return false;
    }
}
