/*
 * Passes syncs on to the attached bridge path, and declines soft reconnects without touching the
 * engine.
 */
#include "service/bridge_link.h"
#include "service/vpn_service.h"

QCoro::Task<> VpnService::syncState()
{
    if (!m_bridge)
        throw std::logic_error("VpnService: no bridge path attached");
    co_await m_bridge->syncState();
}

QCoro::Task<bool> VpnService::softReconnect(QString reason)
{
    co_return false;
}
