/*
 * Wraps the JSON library so that bad input gives an empty result and not an exception. parse()
 * measures nesting on the raw text before the recursive parser sees it, and plainText() falls back
 * on compact() for anything that is not a string.
 */
#include "core/json.h"

namespace json {

std::string toStd(const QString& s)
{
    return s.toStdString();
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string compact(const Json& value)
{
    // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler
    // would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// One pass over the text, outside strings, counting open brackets. Text that is not JSON may
// pass; the parser refuses it afterwards.
bool nestsTooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 128 open levels pass, the 129th is refused.
            if (++depth > limits::kJsonDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parse(std::string_view text)
{
    if (nestsTooDeep(text))
        return std::nullopt;
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QString plainText(const Json& value)
{
    if (value.is_string())
        return fromStd(value.get<std::string>());
    return fromStd(compact(value));
}

} // namespace json
