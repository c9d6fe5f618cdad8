#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A reader of binary rule-set files written from the format description alone, sharing no
// code with the compiler, so that the two can check each other. It rejects everything the
// core's reader would trip over: bad magic or version, trailing bytes, unknown items, unsorted
// or touching IP ranges, IPv6 before IPv4.
namespace srsread {

using Bytes = std::vector<std::uint8_t>;

struct DomainTrie {
    std::vector<std::uint64_t> leaves, labelBitmap;
    std::string labels;

    bool matches(const std::string& host) const;
};

struct IpRange {
    Bytes start, end;
};

struct Rule {
    std::optional<DomainTrie> domains;
    std::vector<std::string> keywords;
    std::vector<IpRange> ipRanges;
    bool inverted = false;
};

struct RuleSet {
    int version = 0;
    std::vector<Rule> rules;

    bool matchesHost(const std::string& host) const;
    bool matchesIp(const std::string& address) const;
};

Bytes inflate(const Bytes& zlibStream);
Bytes payloadOf(const Bytes& file); // checks the header, inflates the rest
RuleSet parsePayload(const Bytes& payload, int version);
RuleSet read(const Bytes& file);
Bytes readFile(const std::string& path);

} // namespace srsread
