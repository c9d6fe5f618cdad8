#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Turns a source rule set (the core's JSON source format) into the core's binary rule-set file
// (.srs, versions 2 and 3). Only what our rule sets use is supported: plain rules made of
// "domain", "domain_suffix", "domain_keyword" and "ip_cidr". Anything else is an error, so a
// rule can never be dropped silently.
namespace srs {

using Bytes = std::vector<std::uint8_t>;

struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The uncompressed rule data: the rule count, then the rules.
Bytes payload(const nlohmann::json& source);

// The whole file: "SRS", the version byte, then the payload as one zlib stream.
Bytes file(const nlohmann::json& source);

} // namespace srs
