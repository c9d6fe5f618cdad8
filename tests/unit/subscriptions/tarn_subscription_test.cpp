/*
 * Pins down how a subscription is judged, counted, stored and read back. Tables of cases go
 * through small helpers, and a failing row prints its own input. Times are microsecond instants
 * built by hand, so no result depends on the real clock. The stored form keeps whole milliseconds,
 * which is why the writing and reading tests use times with odd microseconds. Reading refuses a
 * record with a broken text or server list but forgives broken traffic figures, so the two are
 * tested apart.
 */
#include "subscriptions/tarn_subscription.h"

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

namespace {

// The link is the same for all servers made here, so they differ by name alone.
TarnServer server(const char* name)
{
    return { QStringLiteral("vless://id@host:443#x"), QString::fromUtf8(name) };
}

// An empty result means that fromJson refused well-formed JSON; text that does not parse is
// reported on its own, with the text.
std::optional<TarnSubscription> read(const char* text)
{
    const auto parsed = json::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return TarnSubscription::fromJson(*parsed);
}

} // namespace

TEST(TarnServer, BlockedStubsByMarkOrByWordsInAnyCase)
{
    struct Case {
        const char* name;
        bool stub;
    };
    // The mark counts anywhere in the name, but the words must stand together with one space: the
    // first word alone, or both with a double space, is an ordinary name.
    const Case cases[] = {
        { "⛔ Баланс закончился", true },
        { "БАЛАНС ЗАКОНЧИЛСЯ", true },
        { "Ваш баланс закончился, пополните", true },
        { "⛔", true },
        { "Germany ⛔ 1", true },
        { "Баланс", false },
        { "баланс  закончился", false },
        { "🇩🇪 Germany", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(server(c.name).isBlockedStub(), c.stub) << c.name;
}

TEST(TarnSubscription, UsableAndBalanceOver)
{
    TarnSubscription sub;
    EXPECT_TRUE(sub.usable().isEmpty());
    // No servers at all is not a balance that is over: that takes a list in which there are stubs
    // and nothing else.
    EXPECT_FALSE(sub.balanceOver());

    sub.servers = { server("⛔ Баланс закончился"), server("БАЛАНС ЗАКОНЧИЛСЯ") };
    EXPECT_TRUE(sub.usable().isEmpty());
    EXPECT_TRUE(sub.balanceOver());

    // One real server is enough to clear balanceOver(). usable() drops the stub but keeps order
    // and duplicates, so NL stays twice.
    sub.servers = { server("⛔ stub"), server("NL"), server("DE"), server("NL") };
    EXPECT_EQ(sub.usable(), (QList<TarnServer> { server("NL"), server("DE"), server("NL") }));
    EXPECT_FALSE(sub.balanceOver());
}

TEST(TarnSubscription, DaysLeftCountsWholeDaysOfWholeHours)
{
    // The odd microseconds matter: for 48h - 1us, cutting both instants to milliseconds first
    // would leave 123 ms on both sides, a full 48 hours and 2 days instead of 1.
    const Instant now = Instant(std::chrono::seconds(1'800'000'000)) + 123456us;
    struct Case {
        std::chrono::microseconds ahead;
        std::optional<qint64> days;
    };
    const Case cases[] = {
        { 47h + 59min, 1 },
        { 23h + 59min, 0 },
        { -1s, 0 },
        { 0us, 0 },
        { 72h, 3 },
        { 48h - 1us, 1 },
        { 48h, 2 },
        { -1000h, 0 },
    };
    for (const auto& c : cases) {
        TarnSubscription sub;
        sub.expire = now + c.ahead;
        EXPECT_EQ(sub.daysLeft(now), c.days) << c.ahead.count();
    }
    // Without an expiry the count is unknown, which differs from the 0 of an expired subscription.
    EXPECT_EQ(TarnSubscription {}.daysLeft(now), std::nullopt);
}

TEST(TarnSubscription, DaysLeftChangesOneMicrosecondAfterAWholeDayRemains)
{
    const Instant now = Instant(std::chrono::seconds(1'800'000'000)) + 123456us;
    // With 53 hours left the count is 2 and holds down to exactly 48 hours, so it drops 5h + 1us
    // from now. With 48h - 1us left it is already 1 and holds until 24h remain, which is 24h - 1us
    // away; one more microsecond makes 24h.
    const struct {
        std::chrono::microseconds ahead;
        std::optional<std::chrono::microseconds> changesIn;
    } cases[] = {
        { 48h + 5h, 5h + 1us },
        { 48h, 1us },
        { 48h - 1us, 24h },
        { 24h, 1us },
        { 24h - 1us, std::nullopt }, // 0 days already: it stays 0
        { 0us, std::nullopt },
        { -5h, std::nullopt },
    };
    for (const auto& c : cases) {
        TarnSubscription sub;
        sub.expire = now + c.ahead;
        const auto at = sub.daysLeftChangesAt(now);
        ASSERT_EQ(at.has_value(), c.changesIn.has_value()) << c.ahead.count();
        if (!at)
            continue;
        EXPECT_EQ(*at - now, *c.changesIn) << c.ahead.count();
        // Checks the instant from both sides: a microsecond earlier the count is still the present
        // one, at the instant it is one less.
        EXPECT_EQ(sub.daysLeft(*at - 1us), sub.daysLeft(now)) << c.ahead.count();
        EXPECT_EQ(*sub.daysLeft(*at), *sub.daysLeft(now) - 1) << c.ahead.count();
    }
    EXPECT_EQ(TarnSubscription {}.daysLeftChangesAt(now), std::nullopt);
}

TEST(TarnSubscription, StoredFormHasSixMembersInOrderWithFlooredMilliseconds)
{
    TarnSubscription sub;
    sub.url = QStringLiteral("https://sub.example/a?b=1");
    sub.servers = { { QStringLiteral("vless://u@h:1#Сервер"), QStringLiteral("Сервер \"1\"") } };
    // Floored, not cut towards zero: -1 µs becomes -1 ms, where cutting would give 0. In the same
    // way 1999 µs becomes 1.
    sub.expire = Instant(-1us);
    sub.announce = QStringLiteral("Привет");
    sub.updatedAt = Instant(1999us);
    EXPECT_EQ(json::compact(sub.toJson()),
        R"({"url":"https://sub.example/a?b=1","servers":[{"link":"vless://u@h:1#Сервер","name":"Сервер \"1\""}],)"
        R"("expire":-1,"announce":"Привет","title":"","updatedAt":1})");

    // Unknown times are written as null, not as 0, which would be a real instant.
    EXPECT_EQ(json::compact(TarnSubscription {}.toJson()),
        R"({"url":"","servers":[],"expire":null,"announce":"","title":"","updatedAt":null})");
}

TEST(TarnSubscription, RoundTripLosesOnlySubMilliseconds)
{
    TarnSubscription sub;
    sub.url = QStringLiteral("https://x");
    sub.servers = { server("⛔ stub"), server("A"), server("A") };
    sub.expire = Instant(1'700'000'000'123'456us);
    sub.title = QStringLiteral("Title");
    // Floors to -5001 ms, so it comes back as -5'001'000 µs, earlier than it went in.
    sub.updatedAt = Instant(-5'000'001us);
    const auto back = TarnSubscription::fromJson(sub.toJson());
    ASSERT_TRUE(back);
    TarnSubscription expected = sub;
    expected.expire = Instant(1'700'000'000'123'000us);
    expected.updatedAt = Instant(-5'001'000us);
    EXPECT_EQ(*back, expected);
}

TEST(TarnSubscription, ReadIsAllOrNothing)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // A null reads like an absent member, but a wrong type in a text or in the server list refuses
    // the whole record. Times differ: a string, flag, object or fraction passes, while a whole
    // number beyond ±8'640'000'000'000'000 refuses. Names match by exact case, so "URL":5 is just
    // an unknown member.
    const Case cases[] = {
        { R"({})", true },
        { R"({"servers":null,"url":null,"announce":null,"title":null})", true },
        { R"({"servers":{"link":"a"}})", false },
        { R"({"servers":["vless://a"]})", false },
        { R"({"servers":[null]})", false },
        { R"({"servers":[[]]})", false },
        { R"({"servers":"x"})", false },
        { R"({"url":5})", false },
        { R"({"url":true})", false },
        { R"({"announce":[]})", false },
        { R"({"title":{}})", false },
        { R"({"expire":"1700000000000"})", true },
        { R"({"expire":1.5})", true },
        { R"({"expire":1e3})", true },
        { R"({"expire":1.0})", true },
        { R"({"expire":true})", true },
        { R"({"expire":{"nested":null}})", true },
        { R"({"expire":8640000000000000})", true },
        { R"({"expire":8640000000000001})", false },
        { R"({"updatedAt":-8640000000000001})", false },
        { R"({"updatedAt":18446744073709551615})", false },
        { R"({"Servers":5,"URL":5,"other":[1,2]})", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text).has_value(), c.ok) << c.text;
    EXPECT_FALSE(TarnSubscription::fromJson(Json::array()));
}

TEST(TarnSubscription, ReadFillsDefaultsAndTextForms)
{
    // Values that are not strings become their compact JSON text, and a missing name ends up as
    // the word "null", just like a null one.
    const auto sub = read(R"({"servers":[{"link":"vless://a"},{"link":5,"name":null},)"
                          R"({"link":1.5,"name":true},{"link":[1,"x"],"name":{"a":null}}],)"
                          R"("expire":"123","updatedAt":1700000000000})");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->url, QString());
    // A time stored as a string is accepted but not used: the expiry stays unknown.
    EXPECT_EQ(sub->expire, std::nullopt);
    EXPECT_EQ(sub->updatedAt, Instant(1'700'000'000'000'000us));
    ASSERT_EQ(sub->servers.size(), 4);
    EXPECT_EQ(sub->servers[0], (TarnServer { "vless://a", "null" }));
    EXPECT_EQ(sub->servers[1], (TarnServer { "5", "null" }));
    EXPECT_EQ(sub->servers[2], (TarnServer { "1.5", "true" }));
    EXPECT_EQ(sub->servers[3], (TarnServer { R"([1,"x"])", R"({"a":null})" }));
}

TEST(TarnSubscriptionStored, TrafficFiguresAreKeptWhenKnownAndAnOlderRecordStillReads)
{
    TarnSubscription sub;
    sub.url = QStringLiteral("https://sub.example/u/1");
    sub.traffic = TrafficQuota { 5, 7, 100 };
    const auto back = TarnSubscription::fromJson(sub.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->traffic, sub.traffic);
    EXPECT_EQ(back->traffic->used(), 12);

    // Unlike the times, unknown figures are left out altogether rather than written as null.
    sub.traffic.reset();
    EXPECT_FALSE(sub.toJson().contains("traffic")) << "a record without figures is stored as before";

    // Broken figures do not refuse the record as a broken url does: a missing total, a string, a
    // negative number or an array leaves traffic empty and the rest is read.
    const struct {
        const char* text;
        std::optional<TrafficQuota> traffic;
    } cases[] = {
        { R"({"url":"u"})", std::nullopt },
        { R"({"url":"u","traffic":{"upload":1,"download":2,"total":3}})", TrafficQuota { 1, 2, 3 } },
        { R"({"url":"u","traffic":{"upload":1,"download":2}})", std::nullopt },
        { R"({"url":"u","traffic":{"upload":"1","download":2,"total":3}})", std::nullopt },
        { R"({"url":"u","traffic":{"upload":-1,"download":2,"total":3}})", std::nullopt },
        { R"({"url":"u","traffic":[1,2,3]})", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto stored = read(c.text);
        ASSERT_TRUE(stored) << c.text << ": the subscription itself reads";
        EXPECT_EQ(stored->traffic, c.traffic) << c.text;
    }
    // The sum stops at the largest qint64; plainly adding 1 would overflow, which is undefined for
    // signed numbers.
    EXPECT_EQ((TrafficQuota { std::numeric_limits<qint64>::max(), 1, 0 }).used(),
        std::numeric_limits<qint64>::max());
}
