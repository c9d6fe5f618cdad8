/*
 * Talks to the kernel's routing netlink socket, one exchange at a time. dump sends a listing
 * request and returns the objects as whole messages, while request sends a prepared message and
 * waits for its acknowledgement. Both stamp a fresh sequence number and leave the reading to
 * receive, which uses it to pick out the right answers. dump throws on failure; request returns an
 * errno value, 0 for success.
 */
#include "route_socket.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Longer than any answer the kernel gives a dump or a deletion here.
constexpr int kReplyWaitSeconds = 2;
constexpr std::size_t kReceiveBuffer = 64 * 1024;

// Must be called before anything else can change errno.
std::system_error lastError(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

} // namespace

RouteSocket::RouteSocket()
{
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0)
        throw lastError("opening the routing socket");
    // The limit holds for each recv call, not for an exchange as a whole.
    const timeval wait { kReplyWaitSeconds, 0 };
    sockaddr_nl self {};
    self.nl_family = AF_NETLINK;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0
        || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
        // The error is taken before close, which may overwrite errno. The socket is closed by hand
        // because the destructor does not run when a constructor throws.
        const std::system_error error = lastError("setting up the routing socket");
        ::close(m_fd);
        throw error;
    }
}

RouteSocket::~RouteSocket()
{
    ::close(m_fd);
}

std::vector<NetlinkMessage> RouteSocket::dump(std::uint16_t type, std::uint8_t family, std::size_t headerSize)
{
    NetlinkMessage message(NLMSG_LENGTH(headerSize), 0);
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = ++m_sequence;
    header->nlmsg_len = std::uint32_t(message.size());
    // The family is the first byte of both fib_rule_hdr and rtmsg, so one line serves either
    // header; the rest stays zero.
    message[NLMSG_HDRLEN] = family;
    if (::send(m_fd, message.data(), message.size(), 0) < 0)
        throw lastError("asking the kernel for a list");
    std::vector<NetlinkMessage> objects;
    const int error = receive(m_sequence, &objects);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "reading the kernel's list");
    return objects;
}

int RouteSocket::request(NetlinkMessage message)
{
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    // A message taken from a dump still carries the flags, sequence number and port of that
    // answer, so they are all replaced.
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    header->nlmsg_seq = ++m_sequence;
    header->nlmsg_pid = 0;
    if (::send(m_fd, message.data(), message.size(), 0) < 0)
        return errno;
    return receive(m_sequence, nullptr);
}

// Returns 0 at the end of a list or on an acknowledgement, otherwise a positive errno value. With
// objects null, messages other than these are skipped.
int RouteSocket::receive(std::uint32_t sequence, std::vector<NetlinkMessage>* objects)
{
    std::vector<std::uint8_t> buffer(kReceiveBuffer);
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno; // EAGAIN: the time-out
        }
        const std::size_t size = std::size_t(got);
        // One datagram may hold several messages, and a list may span several datagrams; the outer
        // loop reads on until an end or an error arrives.
        for (std::size_t at = 0; at + NLMSG_HDRLEN <= size;) {
            const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data() + at);
            if (header->nlmsg_len < NLMSG_HDRLEN || at + header->nlmsg_len > size)
                break; // cut short: nothing more in this datagram can be read
            // Moved on before the checks below, so that their continue cannot meet the same
            // message again. Messages start on four-byte boundaries: a length of 29 steps by 32.
            at += NLMSG_ALIGN(header->nlmsg_len);
            if (header->nlmsg_seq != sequence)
                continue; // a late answer to an earlier request
            if (header->nlmsg_type == NLMSG_DONE)
                return 0;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* answer = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                // The kernel sends errors negated, so -ENOENT comes back as ENOENT.
                return -answer->error; // 0: the acknowledgement
            }
            if (objects) {
                // Copied out with its header, because the next recv reuses the buffer and a
                // removal sends the message back whole.
                const auto* begin = reinterpret_cast<const std::uint8_t*>(header);
                objects->emplace_back(begin, begin + header->nlmsg_len);
            }
        }
    }
}
