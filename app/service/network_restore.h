#pragma once

#include <QCoroTask>

#include <chrono>

class Clock;
class DesktopVpn;
class VpnService;

namespace network_restore {
using namespace std::chrono_literals;
// As long as a PowerShell run may take: a hung tool must not hold the program (or a
// Windows shutdown) any longer than that.
inline constexpr auto kLimit = 25s;
} // namespace network_restore

// Every way out of the program goes through here: the VPN off, then the wait until the last
// system-proxy switch has landed (ProxyEnable 0 written, or nothing to switch), since the
// engine starts its switch-off without waiting and a process that ends first leaves the
// machine pointing at a dead proxy port. Answers whether it all finished within `limit`;
// what did not goes on detached, and the caller leaves anyway.
QCoro::Task<bool> switchOffAndRestoreNetwork(VpnService& vpn, DesktopVpn& engine, Clock& clock,
    std::chrono::milliseconds limit = network_restore::kLimit);
