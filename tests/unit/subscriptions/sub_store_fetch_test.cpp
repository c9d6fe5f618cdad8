/*
 * Runs subscription downloads against a scripted HTTP client on a manual clock, so that headers,
 * body forms, retries and time-outs are checked without a network or real waiting. A test first
 * sets the answers on the client, then starts a fetch and moves the clock by hand until the probe
 * reports the task done. Durations from the stepping loops can overshoot by part of a 100 ms step,
 * so they are checked against a window, while the pause test moves the clock to exact instants.
 */
#include "core/input_limits.h"
#include "store_fixture.h"
#include "task_probe.h"

using namespace std::chrono_literals;

namespace {
using Answer = FakeHttpAnswer;
// 45 bytes, a multiple of three, so its base64 form is 60 characters with no padding.
const QByteArray kTwoLinks = "vless://a@h:443#First\nvless://b@h:443#Second\n";
} // namespace

class FetchTest : public StoreTest {
protected:
    // Runs a fetch to its end on the manual clock and says how long it took.
    std::pair<std::optional<TarnSubscription>, std::chrono::microseconds> run(const QString& url)
    {
        const Instant start = clock.now();
        TaskProbe<std::optional<TarnSubscription>> probe(store.fetch(url));
        // Time moves only here, so a fetch that is already done costs nothing and any other is
        // measured rounded up to the next 100 ms.
        while (!probe.done())
            clock.advance(100ms);
        return { probe.result(), clock.now() - start };
    }
};

TEST_F(FetchTest, SendsTheTwoHeadersAndReadsTheResponseHeaders)
{
    http.enqueue(Answer::reply(200, kTwoLinks,
        { { "Subscription-Userinfo", "upload=0; download=1; total=1073741824; expire=1800000000" },
            { "Announce", "base64:0J/RgNC40LLQtdGC" }, { "Profile-Title", "  My title " } }));
    const QString url = QStringLiteral("https://sub.example/s/a%20b?x=1");
    const auto [result, took] = run(url);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->url, url); // as given, not re-serialised
    ASSERT_EQ(result->servers.size(), 2);
    EXPECT_EQ(result->servers[1].name, "Second");
    EXPECT_EQ(result->expire, Instant(1800000000s));
    EXPECT_EQ(result->announce, "Привет");
    EXPECT_EQ(result->title, "My title");
    EXPECT_EQ(result->traffic, (TrafficQuota { 0, 1, 1073741824 }));
    // Now minus the duration is the instant the fetch began: that is the time the subscription
    // must carry.
    EXPECT_EQ(result->updatedAt, clock.now() - took);

    ASSERT_EQ(http.requests().size(), 1u);
    const HttpRequest& request = http.requests().front();
    EXPECT_EQ(request.url, url);
    // The whole list is compared, so an extra header or another order fails too.
    const QList<std::pair<QByteArray, QByteArray>> headers
        = { { "User-Agent", "v2rayNG/1.8.5" }, { "Accept", "*/*" } };
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(request.timeout, 15s);
}

TEST_F(FetchTest, BodyFormsAndWhatTheyGive)
{
    struct Case {
        const char* what;
        QByteArray body;
        int servers; // 0: the attempt fails
    };
    const QByteArray base64 = kTwoLinks.toBase64();
    // Six groups of three leave one byte over, so two "=" are dropped here; kTwoLinks could not
    // show this, having none to drop.
    QByteArray unpadded = "vless://a@h:443#One"; // 19 bytes: padding needed
    unpadded = unpadded.toBase64(QByteArray::OmitTrailingEquals);
    // White space around base64 is accepted, but a line break inside it, here after 20 characters,
    // must make the attempt fail.
    QByteArray wrapped = base64;
    wrapped.insert(20, "\r\n");
    const Case cases[] = {
        { "plain", kTwoLinks, 2 },
        { "plain with BOM and blank lines", "\xEF\xBB\xBF\r\n\r\n" + kTwoLinks + "\r\n\r\n", 2 },
        { "base64", base64, 2 },
        { "base64 surrounded by white space", "\n  " + base64 + "  \n", 2 },
        { "URL-safe base64 without padding",
            kTwoLinks.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals), 2 },
        { "base64 missing its padding", unpadded, 1 },
        { "base64 wrapped over lines", wrapped, 0 },
        { "garbage", "<html><body>Nothing here</body></html>", 0 },
        { "base64 of garbage", QByteArray("no links at all").toBase64(), 0 },
        { "base64 of invalid UTF-8", QByteArray("\xFF\xFEvless://a").toBase64(), 0 },
        { "invalid UTF-8 around a link", "\xFF\xFE vless://a@h:443#x \xC3", 1 },
        { "only placeholders", "vless://HOST_PLACEHOLDER#a vmess://HOST_PLACEHOLDER", 0 },
        { "empty", "", 0 },
        { "megabytes of garbage", QByteArray(4 * 1024 * 1024, 'A'), 0 },
        { "megabytes of links, the first up to the limit kept",
            QByteArray("vless://x@h:1#n\n").repeated(200'000), int(limits::kServersPerSubscription) },
    };
    for (const auto& c : cases) {
        serveBody(c.body);
        const auto [result, took] = run(QStringLiteral("https://sub.example/s"));
        if (c.servers == 0) {
            EXPECT_FALSE(result) << c.what;
        } else {
            ASSERT_TRUE(result) << c.what;
            EXPECT_EQ(result->servers.size(), c.servers) << c.what;
        }
    }
}

TEST_F(FetchTest, ThreeFailedAttemptsEachFollowedByAPause)
{
    std::vector<Instant> sent;
    http.setResponder([&](const HttpRequest&) {
        sent.push_back(clock.now());
        return Answer::reply(503, "busy");
    });
    const Instant start = clock.now();
    TaskProbe<std::optional<TarnSubscription>> probe(store.fetch(QStringLiteral("https://sub.example/s")));

    // Requests go out at 0, 800 and 1600 ms, so one millisecond before the third only two have
    // been sent.
    clock.advance(1599ms);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(probe.done());
    clock.advance(1ms);
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_FALSE(probe.done()); // the last failure gets its pause too
    // 1600 + 799 = 2399 ms; the fetch may end only at 2400 ms, when the third pause is over.
    clock.advance(799ms);
    EXPECT_FALSE(probe.done());
    clock.advance(1ms);
    ASSERT_TRUE(probe.done());
    EXPECT_FALSE(probe.result());
    const std::vector<Instant> expected = { start, start + 800ms, start + 1600ms };
    EXPECT_EQ(sent, expected);
}

TEST_F(FetchTest, EveryKindOfFailedAttemptIsRetriedAndALaterSuccessCounts)
{
    // Beyond 8640000000000, the last second SubStore::expire accepts; the range error must count
    // as a failed attempt and not escape from the fetch.
    const QList<std::pair<QByteArray, QByteArray>> hugeExpiry
        = { { "subscription-userinfo", "expire=9999999999999" } };
    struct Case {
        const char* what;
        Answer first;
        std::chrono::microseconds firstTakes; // until the second attempt is sent
    };
    // A silent server costs the 15 s time-out plus the 800 ms pause, an answer due after 20 s
    // costs the same, and an immediate failure costs the pause alone.
    const Case cases[] = {
        { "never answers", Answer::hang(), 15s + 800ms },
        { "answers after the time-out", Answer::reply(200, kTwoLinks).after(20s), 15s + 800ms },
        { "connection refused", Answer::fail(), 800ms },
        { "status 204", Answer::reply(204), 800ms },
        { "status 302", Answer::reply(302, kTwoLinks), 800ms },
        { "expiry out of range", Answer::reply(200, kTwoLinks, hugeExpiry), 800ms },
    };
    for (const auto& c : cases) {
        // Each case gets its own client and store, so the count of two requests below is that
        // case's alone.
        FakeHttpClient script(clock);
        SubStore fresh(preferences, script, clock);
        script.enqueue(c.first);
        script.enqueue(Answer::reply(200, kTwoLinks).after(14s)); // slow, but in time
        const Instant start = clock.now();
        TaskProbe<std::optional<TarnSubscription>> probe(
            fresh.fetch(QStringLiteral("https://sub.example/s")));
        while (!probe.done())
            clock.advance(100ms);
        ASSERT_TRUE(probe.result()) << c.what;
        EXPECT_EQ(probe.result()->servers.size(), 2) << c.what;
        EXPECT_EQ(script.requests().size(), 2u) << c.what;
        // For a refused connection: 0.8 s + 14 s = 14.8 s, and the loop's last step may add less
        // than 100 ms.
        EXPECT_GE(clock.now() - start, c.firstTakes + 14s) << c.what;
        EXPECT_LT(clock.now() - start, c.firstTakes + 14s + 100ms) << c.what;
    }
}

TEST_F(FetchTest, AServerThatNeverAnswersEndsAfterThreeTimeOutsAndPauses)
{
    http.setResponder([](const HttpRequest&) { return Answer::hang(); });
    const auto [result, took] = run(QStringLiteral("https://sub.example/s"));
    EXPECT_FALSE(result);
    // Three times 15.8 s is 47.4 s, so the result must come before 47.5 s.
    EXPECT_GE(took, 3 * (15s + 800ms));
    EXPECT_LT(took, 3 * (15s + 800ms) + 100ms);
    EXPECT_EQ(http.requests().size(), 3u);
}

// One link with a 33 MB name (just under the 32 MiB body cap): the subscription to be stored holds the
// name cut to the limit, and a link of its usual size.
TEST_F(FetchTest, AThirtyThreeMegabyteNameArrivesCut)
{
    // 16 bytes of link plus 33,000,000 of name stay under 33,554,432, so the body itself is
    // accepted and only the name is shortened.
    serveBody("vless://a@h:443#" + QByteArray(33'000'000, 'n'));
    const auto [result, took] = run(QStringLiteral("https://sub.example/s"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->servers.size(), 1);
    EXPECT_EQ(result->servers[0].name, QString(limits::kStoredNameChars, u'n'));
    EXPECT_EQ(result->servers[0].link,
        QStringLiteral("vless://a@h:443#") + QString(limits::kStoredNameChars, u'n'));
}
