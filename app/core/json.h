#pragma once

#include "core/input_limits.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// Stored and generated JSON keeps its key order, so it is always ordered_json.
using Json = nlohmann::ordered_json;

namespace json {

std::string toStd(const QString& s);
QString fromStd(const std::string& s);

// Compact text: no spaces, no line breaks, non-ASCII written as UTF-8.
std::string compact(const Json& value);

// Parses JSON text; nothing when it is not valid JSON or nested deeper than limits::kJsonDepth
// (checked before parsing: the parser and the value type recurse once per level, and a stored
// value, the core's answer or an old configuration nested 100,000 deep overflowed the stack).
std::optional<Json> parse(std::string_view text);

// The plain text form of a value: strings as they are, everything else as compact JSON.
QString plainText(const Json& value);

} // namespace json
