#include "service/vpn_service.h"

#include "engine/desktop_vpn.h"

VpnService::VpnService(
    ConnectionValues& values, DesktopVpn& engine, std::function<QStringList()> linksToConnect)
    : m_values(values)
    , m_engine(engine)
    , m_linksToConnect(std::move(linksToConnect))
{
}

QCoro::Task<> VpnService::connect()
{
    QStringList links = m_linksToConnect();
    if (links.isEmpty())
        throw NoServersError();
    if (std::optional<CorePrivilegeGap> gap = m_engine.missingCorePrivilege())
        throw CorePrivilegeError(std::move(*gap));
    m_serviceSource = QStringLiteral("tarn");
    co_await m_engine.connect(std::move(links));
}

QCoro::Task<> VpnService::disconnect()
{
    m_values.speed.set(zeroSpeed());
    co_await m_engine.disconnect();
}

QCoro::Task<> VpnService::restart()
{
    m_values.speed.set(zeroSpeed());
    co_await m_engine.restart();
}

void VpnService::applyKillSwitch()
{
    m_engine.killSwitchChanged();
}
