#pragma once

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

// Parses JSON text; nothing when it is not valid JSON.
std::optional<Json> parse(std::string_view text);

// The plain text form of a value: strings as they are, everything else as compact JSON.
QString plainText(const Json& value);

} // namespace json
