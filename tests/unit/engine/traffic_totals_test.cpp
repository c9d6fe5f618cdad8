/*
 * Checks how the core's JSON answer becomes traffic totals, and how two samples become a speed or
 * an amount of moved bytes. The parser gives either a pair of totals or nothing, and the
 * arithmetic works on such pairs. Extreme values are used throughout, because totals come from
 * outside and a plain subtraction of 64-bit numbers could overflow.
 */
#include "engine/traffic_totals.h"

#include "core/input_limits.h"
#include "deep_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
} // namespace

TEST(TrafficTotals, ReadsTheCoreAnswerTable)
{
    struct Case {
        const char* body;
        // Empty means the answer was refused, which differs from a pair of zeros: an empty object
        // is a valid answer with both totals 0.
        std::optional<TrafficTotals> expected;
    };
    // A missing or null total counts as 0, and fractions are cut toward zero, so 2048.9 gives 2048
    // and -3.7 gives -3. A total of another type, or one past the 64-bit range, refuses the whole
    // answer, as does a body that is not a complete JSON object.
    const Case cases[] = {
        { R"({"connections":[],"downloadTotal":1200,"memory":0,"uploadTotal":300})",
            TrafficTotals { 1200, 300 } },
        { "{\"downloadTotal\":5,\"uploadTotal\":6}\n", TrafficTotals { 5, 6 } },
        { R"({})", TrafficTotals { 0, 0 } },
        { R"({"downloadTotal":null,"uploadTotal":7})", TrafficTotals { 0, 7 } },
        { R"({"downloadTotal":2048.9,"uploadTotal":-3.7})", TrafficTotals { 2048, -3 } },
        { R"({"downloadTotal":1e3,"uploadTotal":0})", TrafficTotals { 1000, 0 } },
        { R"({"downloadTotal":9223372036854775807})", TrafficTotals { kMax, 0 } },
        { R"({"downloadTotal":9223372036854775808})", std::nullopt },
        { R"({"downloadTotal":1e19})", std::nullopt },
        { R"({"downloadTotal":"12"})", std::nullopt },
        { R"({"downloadTotal":true})", std::nullopt },
        { R"({"uploadTotal":[1]})", std::nullopt },
        { R"([1,2])", std::nullopt },
        { R"(42)", std::nullopt },
        { "", std::nullopt },
        { R"({"downloadTotal":5)", std::nullopt },
        { "<html>bad gateway</html>", std::nullopt },
        // Bytes that are not UTF-8 are decoded leniently, so a stray one in a string is harmless.
        { "{\"note\":\"\xFF\",\"downloadTotal\":1,\"uploadTotal\":2}", TrafficTotals { 1, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseConnectionsAnswer(QByteArray(c.body)), c.expected) << c.body;
}

TEST(TrafficTotals, SpeedIsTheNonNegativeDifferencePerDirection)
{
    struct Case {
        TrafficTotals previous, current;
        SpeedPair expected;
    };
    // Each direction is handled by itself: from { 5000, 50 } to { 10, 80 } the download falls and
    // gives 0, while the upload still gives 30.
    const Case cases[] = {
        { { 100, 50 }, { 1124, 60 }, { 1024, 10 } },
        { { 100, 50 }, { 100, 50 }, { 0, 0 } },
        { { 5000, 50 }, { 10, 80 }, { 0, 30 } }, // a restarted core counts from zero again
        { { 100, 90 }, { 200, 10 }, { 100, 0 } },
        { { kMin, 0 }, { kMax, 1 }, { kMax, 1 } }, // saturates instead of overflowing
        { { kMax, 0 }, { kMin, 0 }, { 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(speedBetween(c.previous, c.current), c.expected)
            << c.previous.down << "," << c.previous.up << " -> " << c.current.down << "," << c.current.up;
}

TEST(TrafficTotals, MovedBytesAddBothDirectionsAndMayBeNegative)
{
    // 99000 down plus 2400 up makes 101400.
    EXPECT_EQ(bytesMovedSince({ 1000, 1000 }, { 100000, 3400 }), 101400);
    // Unlike the speed, a fall is kept as a negative amount and not raised to 0.
    EXPECT_EQ(bytesMovedSince({ 1000, 1000 }, { 500, 1000 }), -500);
    // Here each direction alone exceeds the range, so both the differences and their sum must stop
    // at the limits.
    EXPECT_EQ(bytesMovedSince({ kMin, kMin }, { kMax, kMax }), kMax);
    EXPECT_EQ(bytesMovedSince({ kMax, kMax }, { kMin, kMin }), kMin);
}

// The core's answer nested past the bound is no answer; within it, an answer without totals.
TEST(TrafficTotals, DeeplyNestedAnswersAreRefusedWithoutCrashing)
{
    for (const int depth : kDeepJsonDepths) {
        for (const DeepJson& c : deepJsonCases(depth, "connections")) {
            const auto totals = parseConnectionsAnswer(QByteArray::fromStdString(c.text));
            // The depth rule matters for objects only; a text that starts with an array is refused
            // at any depth.
            const bool object = c.text.front() == '{';
            // The bound is inclusive: an object nested exactly to the limit is still read.
            EXPECT_EQ(totals.has_value(), object && depth <= limits::kJsonDepth)
                << depth << ", " << c.placement;
        }
    }
}
