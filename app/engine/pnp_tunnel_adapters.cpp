#include "engine/pnp_tunnel_adapters.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "engine/network_interfaces.h"

namespace {

const QString kPowerShell = QStringLiteral("powershell");
// Pieces of the adapter removal command; the filter goes between the first and the last.
const QString kAdapterListHead
    = QStringLiteral("Get-PnpDevice -Class Net -ErrorAction SilentlyContinue | Where-Object { ");
const QString kEveryProgramAdapter = QStringLiteral("$_.FriendlyName -match 'tarn-tun'");
const QString kBrokenAdapter = QStringLiteral(
    "($_.FriendlyName -match 'tarn-tun' -or $_.InstanceId -like 'SWD\\WINTUN\\*') -and $_.Status -ne 'OK'");
const QString kAdapterRemovalTail
    = QStringLiteral(" } | ForEach-Object { pnputil /remove-device $_.InstanceId }");
using namespace std::chrono_literals;
constexpr auto kPowerShellLimit = 25s;

} // namespace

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
    return tunAddressPresent(m_interfaceAddresses);
}
