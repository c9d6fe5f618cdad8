#pragma once

#include <string>
#include <vector>

// Hostile JSON: a value nested `depth` levels deep (counting every bracket of the text) at the
// places a reader meets it: the only member of an object, a member followed by another key
// (the shape that made the ordered object copy the nested value once per level), an array
// element. `key` is the member a reader looks at.
struct DeepJson {
    const char* placement;
    std::string text;
};

inline std::vector<DeepJson> deepJsonCases(int depth, const std::string& key = "a")
{
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    return {
        { "sole member", "{\"" + key + "\":" + nested(depth - 1) + "}" },
        { "member followed by another key", "{\"" + key + "\":" + nested(depth - 1) + ",\"z\":1}" },
        { "array element", "[" + nested(depth - 1) + ",1]" },
    };
}

// Depths either side of the bound and far past it.
inline constexpr int kDeepJsonDepths[] = { 127, 128, 129, 100000 };
