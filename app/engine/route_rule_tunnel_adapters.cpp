/*
 * Removal and detection work apart: one hands over to the leftovers cleanup with binDir, the other
 * only looks at the current addresses, so present() says nothing about rules left behind.
 */
#include "engine/route_rule_tunnel_adapters.h"

#include "engine/network_interfaces.h"
#include "engine/tunnel_leftovers.h"

RouteRuleTunnelAdapters::RouteRuleTunnelAdapters(
    ProcessRunner& processes, QString binDir, std::function<QStringList()> interfaceAddresses)
    : m_processes(processes)
    , m_binDir(std::move(binDir))
    , m_interfaceAddresses(std::move(interfaceAddresses))
{
}

QCoro::Task<> RouteRuleTunnelAdapters::removeStale(bool includeActive)
{
    co_await removeTunnelLeftovers(m_processes, m_binDir, includeActive);
}

bool RouteRuleTunnelAdapters::present() const
{
    return tunAddressPresent(m_interfaceAddresses);
}
