/*
 * Checks that the JSON parser bounds nesting depth and counts only brackets that are real
 * structure.
 */
#include "core/json.h"

#include "deep_json.h"

#include <gtest/gtest.h>

TEST(JsonDepth, NestingPastTheBoundIsMalformedWhereverItSits)
{
    for (const int depth : kDeepJsonDepths) {
        for (const DeepJson& c : deepJsonCases(depth)) {
            const auto parsed = json::parse(c.text);
            // The bound itself still parses; one level more does not.
            EXPECT_EQ(parsed.has_value(), depth <= limits::kJsonDepth) << depth << " levels, " << c.placement;
        }
    }
}

TEST(JsonDepth, BracketsInsideStringsAreNoNesting)
{
    const std::string brackets(100000, '[');
    // An escaped quote must not end the string, and in the third text an escaped backslash must
    // not hide the quote after it, or the brackets would be counted.
    const std::string cases[] = {
        "{\"a\":\"" + brackets + "\"}",
        "{\"a\":\"\\\"" + brackets + "\",\"b\":[1]}",
        "[\"\\\\\",\"" + brackets + "\"]",
    };
    for (const std::string& text : cases) {
        const auto parsed = json::parse(text);
        ASSERT_TRUE(parsed.has_value()) << text.substr(0, 20);
        EXPECT_EQ(parsed->dump().size(), text.size());
    }
    // A string that ends early leaves the brackets after it counted.
    EXPECT_FALSE(json::parse("[\"\\\\\"," + std::string(129, '[') + std::string(129, ']') + "]").has_value());
}
