/*
 * Feeds header values straight to the static parsers of SubStore, with no store or request
 * involved. Each test walks a table of strings, where an absent optional stands for a header that
 * was not sent. Missing or malformed values give an empty result; an exception is expected only
 * for an expiry that fits in 64 bits but lies beyond the representable range.
 */
#include "subscriptions/sub_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

TEST(ExpireHeader, ReadsTheFirstExpireItemInSeconds)
{
    struct Case {
        std::optional<QString> header;
        std::optional<Instant> expected;
    };
    // Zero counts as no expiry, and a sign is no digit, so "expire=-5" has no number to read.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "upload=1; download=2; total=3; expire=1700000000", Instant(1700000000s) },
        { "expire=5", Instant(5s) }, { "xexpire=5;", Instant(5s) }, // not anchored
        { "expire=7; expire=9", Instant(7s) }, { "expire=0", std::nullopt },
        { "upload=1; total=3", std::nullopt }, { "expire=", std::nullopt }, { "expire=-5", std::nullopt },
        { "EXPIRE=5", std::nullopt }, { "expire=\u0661\u0662", std::nullopt }, // only ASCII digits
        { "expire=99999999999999999999", std::nullopt }, // too large for 64 bits
        { "expire=8640000000000", Instant(8640000000000s) }, // the last representable second
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubStore::expire(c.header), c.expected) << c.header.value_or("(absent)").toStdString();
}

TEST(ExpireHeader, AnUnrepresentableExpiryIsAnError)
{
    // The limit is 8640000000000: one second more throws, and so does the largest signed 64-bit
    // number, while a longer number reads as absent.
    for (const char* header : { "expire=8640000000001", "expire=9223372036854775807" })
        EXPECT_THROW(SubStore::expire(QString::fromUtf8(header)), std::range_error) << header;
}

TEST(UserInfoHeader, TrafficNeedsAllThreeFiguresAsWholeItems)
{
    struct Case {
        std::optional<QString> header;
        std::optional<TrafficQuota> expected;
    };
    // Unlike in the expiry search, "xupload=1" does not count as "upload", and one bad figure
    // voids all three; a total of zero is kept as a value.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "upload=1; download=2; total=3; expire=1700000000", TrafficQuota { 1, 2, 3 } },
        { "total=0;download=20;upload=10", TrafficQuota { 10, 20, 0 } }, // any order, no allowance
        { "upload=1; download=2", std::nullopt }, { "expire=5", std::nullopt },
        { "xupload=1; download=2; total=3", std::nullopt }, // items are whole
        { "upload=-1; download=2; total=3", std::nullopt },
        { "upload=1; download=2; total=99999999999999999999", std::nullopt }, // beyond 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubStore::traffic(c.header), c.expected) << c.header.value_or("(absent)").toStdString();
}

TEST(Base64Header, PlainOrPrefixedBase64)
{
    struct Case {
        std::optional<QString> header;
        QString expected;
    };
    // Undecodable text after the prefix gives an empty string, not the raw header, so a caller
    // can't tell it from an absent one.
    const Case cases[] = {
        { std::nullopt, "" }, { "  Plain title \t", "Plain title" }, { "base64:0J/RgNC40LLQtdGC", "Привет" },
        { " base64:0J_RgNC40LLQtdGC ", "Привет" }, // trimmed first; URL-safe, unpadded
        { "base64:SGk", "Hi" }, { "base64:", "" }, { "base64:!!!", "" }, { "base64:SGk=\nSGk=", "" },
        { "base64:/w==", "" }, // decodes, but not to UTF-8
        { "Base64:SGk=", "Base64:SGk=" }, // the prefix is case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubStore::b64Header(c.header), c.expected) << c.header.value_or("(absent)").toStdString();
}
