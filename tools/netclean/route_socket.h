#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One message of the kernel's routing socket as received, its netlink header included.
using NetlinkMessage = std::vector<std::uint8_t>;

// A NETLINK_ROUTE socket that asks one thing at a time and waits for the whole answer. Every
// wait has a time-out, so a kernel that never answers cannot hold the caller.
class RouteSocket {
public:
    // Throws std::system_error when the socket cannot be opened.
    RouteSocket();
    ~RouteSocket();
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    // Every object of one kind (RTM_GETRULE, RTM_GETROUTE) of one address family. The request
    // carries a zeroed family header of headerSize bytes (fib_rule_hdr, rtmsg: the family comes
    // first in both). Throws std::system_error when the dump fails.
    std::vector<NetlinkMessage> dump(std::uint16_t type, std::uint8_t family, std::size_t headerSize);
    // Sends one request with an acknowledgement asked for: 0, or the kernel's errno.
    int request(NetlinkMessage message);

private:
    // Reads the answers to one request up to its end; the kernel's errno, or 0.
    int receive(std::uint32_t sequence, std::vector<NetlinkMessage>* objects);

    int m_fd = -1;
    std::uint32_t m_sequence = 0;
};
