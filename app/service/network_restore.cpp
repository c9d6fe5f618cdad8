/*
 * Runs the switch-off as a detached coroutine and waits for its signal up to the limit. Both sides
 * share the OneShot, so a switch-off that outlasts the limit can still set it after the waiter has
 * gone.
 */
#include "service/network_restore.h"

#include "core/one_shot.h"
#include "core/spawn.h"
#include "engine/desktop_vpn.h"
#include "service/vpn_service.h"

#include <QtDebug>

namespace {

QCoro::Task<> switchOffThenSettle(VpnService& vpn, DesktopVpn& engine, std::shared_ptr<OneShot> done)
{
    try {
        co_await vpn.disconnect();
    } catch (...) {
        qWarning("network restore: the disconnect failed; waiting for the proxy switch-off anyway");
    }
    co_await engine.waitProxySettled();
    // Signals that the proxy has settled, not that the disconnect worked: a disconnect that threw
    // still leads to true if this comes in time.
    done->set();
}

} // namespace

QCoro::Task<bool> switchOffAndRestoreNetwork(
    VpnService& vpn, DesktopVpn& engine, Clock& clock, std::chrono::milliseconds limit)
{
    const auto done = OneShot::create();
    spawn(switchOffThenSettle(vpn, engine, done));
    const bool inTime = co_await OneShot::waitFor(done, clock, limit);
    if (!inTime)
        qWarning("network restore: not finished within %lld ms; leaving without it",
            static_cast<long long>(limit.count()));
    co_return inTime;
}
