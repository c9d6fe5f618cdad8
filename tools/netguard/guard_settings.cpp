/*
 * Turns the helper's text settings into checked values, and those values into the nftables
 * commands that main.cpp runs. parseGuardSettings splits each line at its first space, hands the
 * value to the check for its key and stops at the first error. guardRuleset then writes the stored
 * values out without checking them again, so it must only be given settings that were parsed
 * without error.
 */
#include "guard_settings.h"

#include "engine/traffic_guard_contract.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <sstream>

namespace {

constexpr std::size_t kMostRanges = 64;
constexpr std::size_t kLongestInterfaceName = 15; // IFNAMSIZ less its terminating zero

// The name ends up between double quotes in guardRuleset, so a quote or line break in it would end
// the string early, and a trailing * would match other interfaces too.
bool validInterfaceName(const std::string& name)
{
    if (name.empty() || name.size() > kLongestInterfaceName)
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// "address/prefix" written out anew from its parsed form; empty when it is not one.
std::string canonicalRange(const std::string& text, bool& v6)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return {};
    const std::string address = text.substr(0, slash);
    const std::string prefixText = text.substr(slash + 1);
    // Digits only, three at most: this keeps atoi within range and refuses signs.
    if (prefixText.empty() || prefixText.size() > 3
        || prefixText.find_first_not_of("0123456789") != std::string::npos)
        return {};
    const int prefix = std::atoi(prefixText.c_str());
    unsigned char bytes[16] = {};
    char written[INET6_ADDRSTRLEN] = {};
    v6 = address.find(':') != std::string::npos;
    const int family = v6 ? AF_INET6 : AF_INET;
    if (prefix > (v6 ? 128 : 32) || ::inet_pton(family, address.c_str(), bytes) != 1)
        return {};
    // nftables refuses a range whose host bits are set: clear them.
    const int byteCount = v6 ? 16 : 4;
    for (int i = 0; i < byteCount; ++i) {
        const int kept = prefix - i * 8;
        if (kept <= 0)
            bytes[i] = 0;
        else if (kept < 8)
            bytes[i] &= static_cast<unsigned char>(0xff << (8 - kept));
    }
    if (::inet_ntop(family, bytes, written, sizeof written) == nullptr)
        return {};
    return std::string(written) + '/' + std::to_string(prefix);
}

bool parseMark(const std::string& text, unsigned& mark)
{
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    // Base 0 goes by the prefix: 0x10 is 16, 010 is 8. Zero is refused below because
    // parseGuardSettings takes it to mean that no mark was given.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (end == nullptr || *end != '\0' || value == 0 || value > 0xffffffffUL || text[0] == '-')
        return false;
    mark = static_cast<unsigned>(value);
    return true;
}

void appendSet(std::ostringstream& out, const char* match, const std::vector<std::string>& ranges)
{
    // nftables rejects an empty set, and that would fail the whole ruleset.
    if (ranges.empty())
        return;
    out << "add rule inet " << guardcontract::kTableName << " output " << match << " { ";
    for (std::size_t i = 0; i < ranges.size(); ++i)
        out << (i ? ", " : "") << ranges[i];
    out << " } accept\n";
}

} // namespace

// After an error, settings still holds what the earlier lines stored. A repeated mark or interface
// replaces the one before.
std::string parseGuardSettings(const std::string& text, GuardSettings& settings)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // Without a space the value is empty, which all three checks refuse.
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "mark") {
            if (!parseMark(value, settings.mark))
                return "not a routing mark: " + value;
        } else if (key == "interface") {
            if (!validInterfaceName(value))
                return "not an interface name: " + value;
            settings.tunInterface = value;
        } else if (key == "direct") {
            bool v6 = false;
            const std::string range = canonicalRange(value, v6);
            if (range.empty())
                return "not an address range: " + value;
            // Both families share the limit, and duplicates count towards it.
            if (settings.directV4.size() + settings.directV6.size() >= kMostRanges)
                return "too many address ranges";
            (v6 ? settings.directV6 : settings.directV4).push_back(range);
        } else {
            // An empty line ends here too; readSettings in main.cpp leaves the closing one out of
            // the text.
            return "unknown setting: " + key;
        }
    }
    if (settings.mark == 0 || settings.tunInterface.empty())
        return "the mark and the interface are both needed";
    return {};
}

// The commands run as one buffer and take effect together, so the drop policy is never in force
// without its exceptions.
std::string guardRuleset(const GuardSettings& settings)
{
    const std::string table = std::string("inet ") + guardcontract::kTableName;
    std::ostringstream out;
    out << "add table " << table << " { flags owner; }\n";
    // Dropped rather than refused: a connection begun during a short hold gets through on its
    // next try once the tunnel is back.
    out << "add chain " << table << " output { type filter hook output priority 0; policy drop; }\n";
    const std::string rule = "add rule " + table + " output ";
    out << rule << "oifname \"lo\" accept\n";
    out << rule << "meta mark " << settings.mark << " accept\n";
    // oifname compares names, so the rule holds even if the adapter appears later or is recreated.
    out << rule << "oifname \"" << settings.tunInterface << "\" accept\n";
    // DHCP, then DHCPv6, from client to server: without these, leases could not be renewed.
    out << rule << "udp sport 68 udp dport 67 accept\n";
    out << rule << "udp sport 546 udp dport 547 accept\n";
    // Neighbour discovery, without which no IPv6 address on the link is reachable.
    out << rule << "icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept\n";
    appendSet(out, "ip daddr", settings.directV4);
    appendSet(out, "ip6 daddr", settings.directV6);
    return out.str();
}
