#pragma once

// Where the core's tun inbound routes on Linux, by number: its policy rules take the priorities
// from kTunRuleFirst on and send traffic to the table kTunRouteTable. The configuration pins both
// (the core's own defaults), so that tarn-netclean, which removes what a killed core leaves, can
// name them. Plain C++: tarn-netclean has no Qt.
namespace corecontract {

// The virtual adapter the core creates while it runs.
inline constexpr char kTunInterfaceName[] = "tarn-tun";

inline constexpr unsigned kTunRouteTable = 2022;
// The configuration's "iproute2_rule_index": the first of the core's rules. The core uses the
// priorities up to kTunRuleLast (measured: 9000 to 9003 and 9010).
inline constexpr unsigned kTunRuleFirst = 9000;
inline constexpr unsigned kTunRuleLast = 9010;

} // namespace corecontract
