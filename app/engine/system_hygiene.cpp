#include "engine/desktop_vpn.h"

#include "engine/engine_constants.h"

using namespace engine;

QCoro::Task<> DesktopVpn::setSystemProxy(bool on)
{
    m_state.proxyWanted = on;
    // Runs one after another in the order asked: interleaved reg runs could let an earlier
    // "on" land after a later "off" and leave the machine pointing at a dead port.
    const auto previous = std::exchange(m_proxyQueueTail, OneShot::create());
    const auto done = m_proxyQueueTail;
    co_await OneShot::wait(previous);
    const QString key = kInternetSettingsKey;
    try {
        if (!on) {
            // Someone else's proxy, or none, is left alone.
            const QStringList query { QStringLiteral("query"), key, QStringLiteral("/v"),
                QStringLiteral("ProxyServer") };
            const ProcessResult current = co_await m_deps.processes.run(kReg, query);
            if (!QString::fromLocal8Bit(current.standardOutput).contains(kProxyAddress)) {
                done->set();
                co_return;
            }
        }
        const QStringList enable { QStringLiteral("add"), key, QStringLiteral("/v"),
            QStringLiteral("ProxyEnable"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
            QStringLiteral("/d"), on ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("/f") };
        co_await m_deps.processes.run(kReg, enable);
        if (on) {
            const QStringList server { QStringLiteral("add"), key, QStringLiteral("/v"),
                QStringLiteral("ProxyServer"), QStringLiteral("/d"), kProxyAddress, QStringLiteral("/f") };
            co_await m_deps.processes.run(kReg, server);
            const QStringList bypass { QStringLiteral("add"), key, QStringLiteral("/v"),
                QStringLiteral("ProxyOverride"), QStringLiteral("/d"), QStringLiteral("<local>"),
                QStringLiteral("/f") };
            co_await m_deps.processes.run(kReg, bypass);
        }
    } catch (...) {
        // Switching the proxy never fails towards its caller.
    }
    done->set();
}

QCoro::Task<> DesktopVpn::waitProxySettled()
{
    for (;;) {
        const auto tail = m_proxyQueueTail;
        co_await OneShot::wait(tail);
        if (tail == m_proxyQueueTail)
            co_return;
    }
}

QCoro::Task<> DesktopVpn::removeStaleTunAdapters(bool includeActive)
{
    const QString command
        = kAdapterListHead + (includeActive ? kEveryProgramAdapter : kBrokenAdapter) + kAdapterRemovalTail;
    const QStringList arguments { QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
        QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-Command"), command };
    try {
        // A PnP call can hang for minutes; the caller goes on after the limit and the
        // PowerShell process is left to finish on its own.
        co_await m_deps.processes.run(kPowerShell, arguments, kPowerShellLimit, OnTimeout::LeaveRunning);
    } catch (...) {
    }
}

bool DesktopVpn::tunPresent() const
{
    try {
        return m_deps.interfaceAddresses().contains(kTunAddress);
    } catch (...) {
        return false;
    }
}

QCoro::Task<> DesktopVpn::waitTunGone()
{
    const Instant deadline = m_deps.clock.now() + kTunGoneLimit;
    while (m_deps.clock.now() < deadline) {
        if (!tunPresent())
            co_return;
        co_await m_deps.clock.sleep(kTunCheckEvery);
    }
    co_await removeStaleTunAdapters(true);
    co_await m_deps.clock.sleep(kSettleAfterForcedRemoval);
}
