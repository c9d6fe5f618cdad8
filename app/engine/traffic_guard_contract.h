#pragma once

// What the engine and tarn-netguard agree on. Plain C++: tarn-netguard has no Qt.
namespace guardcontract {

// The helper's file name beside the core.
inline constexpr char kHelperFileName[] = "tarn-netguard";
// The nftables table it holds (family inet) while it runs.
inline constexpr char kTableName[] = "tarn_guard";
// The routing mark the Linux configuration gives every socket of the core ("default_mark"):
// the core's own traffic passes the block by it.
inline constexpr unsigned kCoreRoutingMark = 0x7461;
// The helper's line on standard output once its table is in place.
inline constexpr char kHeldLine[] = "held";

} // namespace guardcontract
