/*
 * Finds and removes the policy rules and routes that a core leaves in the kernel.
 * removeCoreRouting asks the RouteSocket for a dump of each family's rules and then its routes,
 * keeps those that isCoreRule and isCoreRoute recognise, and sends each one back as its own
 * removal request. Failures are collected as lines of text, so one stubborn object does not stop
 * the rest. removeLink works apart from this and deletes one network link by name.
 */
#include "core_leftovers.h"

#include "engine/tun_routing.h"

#include <linux/fib_rules.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

using corecontract::kTunRouteTable;

// The value of a 32-bit attribute of a message whose family header has headerSize bytes.
std::optional<std::uint32_t> attribute32(const NetlinkMessage& message, std::size_t headerSize, unsigned type)
{
    const auto* header = reinterpret_cast<const nlmsghdr*>(message.data());
    // Attributes begin after both headers, each padded to four bytes: 16 for nlmsghdr plus 12 for
    // fib_rule_hdr or rtmsg gives offset 28. The header is read unchecked, so a caller must first
    // know that the message holds one; familyHeader sees to that.
    const std::size_t start = NLMSG_HDRLEN + NLMSG_ALIGN(headerSize);
    // The lengths are unsigned, so a message shorter than its headers would make the subtraction
    // below wrap round.
    if (header->nlmsg_len < start)
        return std::nullopt;
    int left = int(header->nlmsg_len - start);
    for (const auto* attribute = reinterpret_cast<const rtattr*>(message.data() + start);
         RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == type && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
            std::uint32_t value;
            // Copied rather than read through a cast pointer, which would depend on alignment and
            // break the aliasing rules.
            std::memcpy(&value, RTA_DATA(attribute), sizeof value);
            return value;
        }
    }
    return std::nullopt;
}

template <typename FamilyHeader> const FamilyHeader* familyHeader(const NetlinkMessage& message)
{
    // Null when the message is too short for its family header, which both callers take as "not
    // the core's".
    if (message.size() < NLMSG_LENGTH(sizeof(FamilyHeader)))
        return nullptr;
    return static_cast<const FamilyHeader*>(NLMSG_DATA(reinterpret_cast<const nlmsghdr*>(message.data())));
}

// The same object as the dump gave it, asked to go: how "ip rule flush" and "ip route flush" do it.
int removeAsDumped(RouteSocket& socket, NetlinkMessage object, std::uint16_t removalType)
{
    // Only the type changes. The attributes stay as dumped, so the kernel is given the object's
    // full description; request fills in the flags and the sequence number.
    reinterpret_cast<nlmsghdr*>(object.data())->nlmsg_type = removalType;
    const int error = socket.request(std::move(object));
    // The object went away between the dump and this request. That is the wanted state, so it
    // counts as removed.
    return error == ENOENT || error == ESRCH ? 0 : error;
}

const char* familyName(std::uint8_t family)
{
    return family == AF_INET6 ? "IPv6" : "IPv4";
}

} // namespace

bool isCoreRule(const NetlinkMessage& rule)
{
    const auto* header = familyHeader<fib_rule_hdr>(rule);
    if (!header)
        return false;
    // The kernel leaves the attribute out for priority 0, hence the default.
    const std::uint32_t priority = attribute32(rule, sizeof(fib_rule_hdr), FRA_PRIORITY).value_or(0);
    if (priority < corecontract::kTunRuleFirst || priority > corecontract::kTunRuleLast)
        return false;
    switch (header->action) {
    case FR_ACT_TO_TBL: {
        // Tables past 255 are named in the attribute only.
        const std::uint32_t table
            = attribute32(rule, sizeof(fib_rule_hdr), FRA_TABLE).value_or(header->table);
        // The main table is accepted too, but only within the priority range checked above; the
        // system's own rule for that table normally lies outside it.
        return table == kTunRouteTable || table == RT_TABLE_MAIN;
    }
    case FR_ACT_GOTO:
    case FR_ACT_NOP:
    case FR_ACT_UNREACHABLE:
        return true;
    default:
        return false;
    }
}

bool isCoreRoute(const NetlinkMessage& route)
{
    const auto* header = familyHeader<rtmsg>(route);
    if (!header)
        return false;
    // The header's table field has only 8 bits, so the attribute goes first and the header serves
    // when there is none.
    return attribute32(route, sizeof(rtmsg), RTA_TABLE).value_or(header->rtm_table) == kTunRouteTable;
}

Removal removeCoreRouting(RouteSocket& socket)
{
    Removal removal;
    for (const std::uint8_t family : { std::uint8_t(AF_INET), std::uint8_t(AF_INET6) }) {
        // The try stands inside the loop: a dump that throws ends the work for its family only,
        // and the other one still gets its turn.
        try {
            // dump returns the complete list before the first removal is sent, so the answers to
            // the removals never mix with the listing on the shared socket.
            for (NetlinkMessage& rule : socket.dump(RTM_GETRULE, family, sizeof(fib_rule_hdr))) {
                if (!isCoreRule(rule))
                    continue;
                // Read before the move below, which leaves rule without its bytes for the failure
                // message.
                const std::uint32_t priority
                    = attribute32(rule, sizeof(fib_rule_hdr), FRA_PRIORITY).value_or(0);
                const int error = removeAsDumped(socket, std::move(rule), RTM_DELRULE);
                if (error == 0)
                    ++removal.rules;
                else
                    removal.failures.push_back(std::string("removing the ") + familyName(family) + " rule "
                        + std::to_string(priority) + " failed: " + std::strerror(error));
            }
            for (NetlinkMessage& route : socket.dump(RTM_GETROUTE, family, sizeof(rtmsg))) {
                if (!isCoreRoute(route))
                    continue;
                const int error = removeAsDumped(socket, std::move(route), RTM_DELROUTE);
                if (error == 0)
                    ++removal.routes;
                else
                    removal.failures.push_back(std::string("removing an ") + familyName(family)
                        + " route of table " + std::to_string(kTunRouteTable)
                        + " failed: " + std::strerror(error));
            }
        } catch (const std::exception& error) {
            removal.failures.push_back(std::string(familyName(family)) + ": " + error.what());
        }
    }
    return removal;
}

std::string removeLink(RouteSocket& socket, const char* name)
{
    const unsigned index = ::if_nametoindex(name);
    // No such link, so nothing to remove: the empty text means success.
    if (index == 0)
        return {};
    // Zero-filled; flags and sequence number are set by request.
    NetlinkMessage message(NLMSG_LENGTH(sizeof(ifinfomsg)), 0);
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    header->nlmsg_len = std::uint32_t(message.size());
    header->nlmsg_type = RTM_DELLINK;
    auto* link = static_cast<ifinfomsg*>(NLMSG_DATA(header));
    link->ifi_family = AF_UNSPEC;
    link->ifi_index = int(index);
    const int error = socket.request(std::move(message));
    // ENODEV means that the link vanished after the lookup above, which is as good as removing it.
    if (error == 0 || error == ENODEV)
        return {};
    return std::string("removing ") + name + " failed: " + std::strerror(error);
}
