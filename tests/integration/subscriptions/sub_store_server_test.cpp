/*
 * Runs the subscription store with its HTTP client against a server on this machine, so requests
 * and replies cross a real connection. Each test scripts the replies, drives an import or a
 * refresh to its end while the event loop turns, and then checks the outcome, the stored
 * subscription and the requests the server recorded. Failures are checked for two things: the
 * error that reaches the caller, and a store left as it was.
 */
#include "core/format_error.h"
#include "subscriptions/sub_store.h"
#include "subscriptions/subscription_constants.h"

#include "local_http_server.h"
#include "memory_preferences.h"
#include "task_probe.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Two links with CRLF line ends; the second name is percent-encoded UTF-8 for "Бета".
const QByteArray kLinks
    = "vless://a@h:443?security=reality#Alpha\r\nvless://b@h:443#%D0%91%D0%B5%D1%82%D0%B0\r\n";
}

// Members are built in declaration order and destroyed in reverse, so the clock, the HTTP client
// and the preferences must stay declared above the store that is given them.
class StoreOverHttp : public ::testing::Test {
public:
    SystemClock clock;
    QtHttpClient http;
    MemoryPreferences preferences;
    SubStore store { preferences, http, clock };
    LocalHttpServer server;
};

TEST_F(StoreOverHttp, ImportsFromARealServerWithTheSubscriptionRequest)
{
    // The body is base64 of UTF-8 text although the header declares iso-8859-1, so decoding by the
    // header would spoil the second name.
    server.enqueue({ .headers = { { "Content-Type", "text/plain; charset=iso-8859-1" },
                         { "Subscription-Userinfo", "upload=1; download=2; total=3; expire=1900000000" },
                         { "Announce", "base64:0J/RgNC40LLQtdGC" }, { "Profile-Title", "TARN" } },
        .body = kLinks.toBase64() });
    const QString url = server.url("/sub/token?fmt=b64");

    const TarnSubscription s = waitForTask(store.importLink(QStringLiteral("dovedur://import?url=") + url));

    EXPECT_EQ(s.url, url);
    ASSERT_EQ(s.servers.size(), 2);
    EXPECT_EQ(s.servers[0].name, "Alpha");
    EXPECT_EQ(s.servers[1].name, "Бета"); // the declared character set is ignored
    EXPECT_EQ(s.expire, Instant(1900000000s));
    EXPECT_EQ(s.announce, "Привет");
    EXPECT_EQ(s.title, "TARN");
    // What the caller gets back must equal what was stored.
    EXPECT_EQ(*store.sub.value(), s);

    ASSERT_EQ(server.requests().size(), 1);
    const ReceivedRequest& request = server.requests().first();
    EXPECT_EQ(request.target, "/sub/token?fmt=b64");
    EXPECT_EQ(request.header("User-Agent"), "v2rayNG/1.8.5");
    EXPECT_EQ(request.header("Accept"), "*/*");
}

TEST_F(StoreOverHttp, RefreshDownloadsTheSameUrlAgain)
{
    server.enqueue({ .body = kLinks });
    server.enqueue({ .body = "vless://c@h:1#Gamma" });
    waitForTask(store.importLink(server.url("/s")));
    // Alpha is missing from the second reply, which is what makes the refresh drop the selection.
    store.select("Alpha");

    EXPECT_TRUE(waitForTask(store.refresh()));

    EXPECT_EQ(store.sub.value()->servers.first().name, "Gamma");
    EXPECT_EQ(store.selected.value(), ""); // the chosen server is gone
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(1).target, "/s");
}

TEST_F(StoreOverHttp, AServerInTroubleEndsInTheDownloadMessageAndChangesNothing)
{
    // An existing subscription is stored first, so a failed import that overwrote or cleared it
    // would show.
    store.save(TarnSubscription { .url = "https://old.example/s", .servers = { { "vless://o", "Old" } } });
    const auto before = store.sub.value();
    struct Case {
        const char* what;
        ScriptedReply reply;
    };
    const Case cases[] = {
        { "status 503", { .status = 503, .body = kLinks } },
        { "megabytes of garbage", { .body = QByteArray(3 * 1024 * 1024, '#') } },
        { "dropped connections", { .drop = true } },
    };
    for (const auto& c : cases) {
        LocalHttpServer troubled;
        // One download makes several requests, so the reply comes from a responder that repeats
        // it, not from a queue.
        troubled.setResponder([&c](const ReceivedRequest&) { return c.reply; });
        QElapsedTimer elapsed;
        elapsed.start();
        TaskProbe<TarnSubscription> probe(store.importLink(troubled.url("/s")));
        // The event loop has to turn here, since the download and its pauses proceed through it;
        // the probe then keeps the error for inspection.
        while (!probe.done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        ASSERT_TRUE(probe.failed()) << c.what;
        // Only FormatError is caught, so an exception of another type leaves the test body and
        // fails the test.
        try {
            std::rethrow_exception(probe.error());
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), "Не удалось скачать подписку. Проверьте интернет и ссылку.") << c.what;
        }
        // Three pauses of 800 ms less 100 ms of tolerance: at least 2300 ms.
        EXPECT_GE(elapsed.elapsed(), 3 * 800 - 100) << "three pauses: " << c.what;
        EXPECT_GE(troubled.requests().size(), 3) << c.what;
        EXPECT_EQ(store.sub.value(), before) << c.what;
    }
}

// Good links followed by more than any subscription holds: the download stops at the cap (an
// endless answer would otherwise be buffered for the whole attempt time) and nothing is stored.
TEST_F(StoreOverHttp, ABodyPastTheSizeCapIsNoSubscription)
{
    server.setResponder([](const ReceivedRequest&) {
        // The body exceeds the cap by exactly the length of kLinks, and the links come first, so a
        // body merely cut at the cap would still yield two servers.
        return ScriptedReply { .body = kLinks + QByteArray(subscription::kMaxBodyBytes, '\n') };
    });
    TaskProbe<TarnSubscription> probe(store.importLink(server.url("/s")));
    while (!probe.done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(probe.failed());
    // An oversized body is treated like other failed downloads: three requests, then the error.
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(store.sub.value(), nullptr);
}
