#pragma once

#include <array>
#include <cstdint>

// The ranges the configuration sends direct by design, which the traffic guard keeps reachable
// on every system: the private networks and the special ranges of the core's "ip_is_private",
// the bypass range (192.168.0.0/16) among them. Plain C++: both systems' guards read it.
namespace guardranges {

struct DirectRange {
    const char* text; // as nftables reads it
    bool v6;
    std::array<std::uint8_t, 16> address; // network order; an IPv4 range uses the first four
    int prefix;
};

inline constexpr DirectRange kDirectRanges[] = {
    { "10.0.0.0/8", false, { 10 }, 8 },
    { "100.64.0.0/10", false, { 100, 64 }, 10 },
    { "169.254.0.0/16", false, { 169, 254 }, 16 },
    { "172.16.0.0/12", false, { 172, 16 }, 12 },
    { "192.168.0.0/16", false, { 192, 168 }, 16 },
    { "224.0.0.0/4", false, { 224 }, 4 },
    { "255.255.255.255/32", false, { 255, 255, 255, 255 }, 32 },
    { "fc00::/7", true, { 0xfc }, 7 },
    { "fe80::/10", true, { 0xfe, 0x80 }, 10 },
    { "ff00::/8", true, { 0xff }, 8 },
};

} // namespace guardranges
