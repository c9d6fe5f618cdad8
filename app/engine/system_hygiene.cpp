#include "engine/desktop_vpn.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "engine/engine_constants.h"

using namespace engine;

namespace {

// Hands the proxy queue on when a switch that had its turn ends, on every way out.
struct TurnHeld {
    ProxySwitchQueue& queue;
    ~TurnHeld() { queue.leave(); }
};

} // namespace

QCoro::Task<> DesktopVpn::setSystemProxy(bool on)
{
    m_state.proxyWanted = on;
    // Everything the switch needs after its first wait is taken now: once the queue is closed
    // the engine may be gone, and nothing of it is touched again.
    const auto queue = m_proxyQueue;
    ProcessRunner& processes = m_deps.processes;
    const auto turn = co_await queue->enter();
    if (turn != ProxySwitchQueue::Turn::Go)
        co_return;
    const TurnHeld held { *queue };
    const QString key = kInternetSettingsKey;
    try {
        if (!on) {
            // Someone else's proxy, or none, is left alone.
            const QStringList query { QStringLiteral("query"), key, QStringLiteral("/v"),
                QStringLiteral("ProxyServer") };
            const ProcessResult current = co_await processes.run(kReg, query);
            if (!QString::fromLocal8Bit(current.standardOutput).contains(kProxyAddress))
                co_return;
        }
        const QStringList enable { QStringLiteral("add"), key, QStringLiteral("/v"),
            QStringLiteral("ProxyEnable"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
            QStringLiteral("/d"), on ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("/f") };
        const QStringList server { QStringLiteral("add"), key, QStringLiteral("/v"),
            QStringLiteral("ProxyServer"), QStringLiteral("/d"), kProxyAddress, QStringLiteral("/f") };
        const QStringList bypass { QStringLiteral("add"), key, QStringLiteral("/v"),
            QStringLiteral("ProxyOverride"), QStringLiteral("/d"), QStringLiteral("<local>"),
            QStringLiteral("/f") };
        const QList<QStringList> writes
            = on ? QList<QStringList> { enable, server, bypass } : QList<QStringList> { enable };
        for (const QStringList& write : writes) {
            if (queue->isClosed())
                co_return;
            co_await processes.run(kReg, write);
        }
    } catch (...) {
        // Switching the proxy never fails towards its caller.
        qCWarning(lcEngine).noquote() << "switching the system proxy failed:" << failureText();
    }
}

QCoro::Task<> DesktopVpn::waitProxySettled()
{
    const auto queue = m_proxyQueue;
    co_await queue->settled();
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
        qCWarning(lcEngine).noquote() << "removing stale adapters failed:" << failureText();
    }
}

bool DesktopVpn::tunPresent() const
{
    try {
        return m_deps.interfaceAddresses().contains(kTunAddress);
    } catch (...) {
        qCWarning(lcEngine).noquote() << "listing the network interfaces failed:" << failureText();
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
