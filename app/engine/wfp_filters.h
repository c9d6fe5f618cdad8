#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The Windows guard's filter set as plain data, built and tested on every system; only
// engine/wfp_block turns it into Windows Filtering Platform calls. Every filter sits at one of
// the two layers that authorise an outgoing connection (ALE connect, IPv4 and IPv6), in the
// program's own sublayer; within it the heavier filter decides, so each permit outweighs the
// one block that ends each layer's list.
namespace wfp {

// FWPM_SESSION_FLAG_DYNAMIC: the system removes every object of the session when its engine
// handle closes, the program's crash included. MinGW's headers lack it.
inline constexpr std::uint32_t kDynamicSessionFlag = 0x00000001;

enum class Layer { ConnectV4, ConnectV6 };
enum class Action { Permit, Block };

struct Condition {
    enum class Field {
        Loopback, // the connection's loopback flag is set
        CoreApplication, // the core's application id (taken from its file at the hold)
        LocalAddress, // the connection leaves from this address (the tunnel adapter's)
        RemoteRange, // to an address in this range
        Protocol, // IP protocol number
        LocalPort,
        RemotePort,
    };
    Field field;
    std::array<std::uint8_t, 16> address {}; // network order; IPv4 in the first four
    int prefix = 0;
    std::uint16_t number = 0; // a protocol or a port

    bool operator==(const Condition&) const = default;
};

struct Filter {
    std::string name;
    Layer layer;
    Action action;
    std::uint8_t weight;
    std::vector<Condition> conditions; // all of them must hold
};

inline constexpr std::uint8_t kPermitWeight = 15;
inline constexpr std::uint8_t kBlockWeight = 0;

// The whole set, in the order it is added: per layer its permits, then its block.
std::vector<Filter> guardFilters();

} // namespace wfp
