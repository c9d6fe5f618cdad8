/*
 * Checks three HTTP sources of the engine: traffic totals and latency tests asked of the core's
 * control interface, and a probe sent through the core's proxy. Each table case queues one
 * scripted answer, runs the source's task to its end on a manual clock, and then compares both the
 * verdict and the request that was sent. The answer has to be queued before the task starts.
 * Delays sit just below and exactly on each time limit, so that a changed limit shows up. The last
 * test swaps the fake client for a real one and lets a local server play the proxy.
 */
#include "core/http_client.h"
#include "engine/control_api_latency.h"
#include "engine/control_api_totals.h"
#include "engine/tunnel_alive.h"
#include "fake_http_client.h"
#include "local_http_server.h"
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Starts the task and moves the clock on by a minute, which outlasts the longest limit tested here
// (10 s), so even an answer that hangs has been given up by the time the result is read. The
// object whose method made the task must stay alive in the caller until this returns.
template <typename T> T finish(ManualClock& clock, QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    clock.advance(1min);
    EXPECT_TRUE(probe.done());
    return probe.result();
}

} // namespace

TEST(ControlApiTotals, AsksTheControlInterfaceDirectlyWithinTwoSecondsWithTheSecret)
{
    // An empty expected value means there is no reading at all, which is different from totals of
    // zero.
    struct Case {
        FakeHttpAnswer answer;
        std::optional<TrafficTotals> expected;
    };
    // The download total comes first, so downloadTotal 10 and uploadTotal 4 give { 10, 4 }. An
    // answer at 1999 ms counts, and one at exactly 2 s has lost to the limit. The 503 carries a
    // perfectly readable body to show that the status is judged too.
    const Case cases[] = {
        { FakeHttpAnswer::reply(200,
              R"({"connections":[],"downloadTotal":10,"memory":1,"uploadTotal":4})"
              "\n"),
            TrafficTotals { 10, 4 } },
        { FakeHttpAnswer::reply(200, R"({"downloadTotal":10,"uploadTotal":4})").after(1999ms),
            TrafficTotals { 10, 4 } },
        { FakeHttpAnswer::reply(200, R"({"downloadTotal":10,"uploadTotal":4})").after(2s), std::nullopt },
        { FakeHttpAnswer::hang(), std::nullopt },
        { FakeHttpAnswer::reply(503, R"({"downloadTotal":10,"uploadTotal":4})"), std::nullopt },
        { FakeHttpAnswer::reply(200, "garbage"), std::nullopt },
        { FakeHttpAnswer::fail(), std::nullopt },
    };
    for (const auto& c : cases) {
        ManualClock clock;
        FakeHttpClient http(clock);
        http.enqueue(c.answer);
        std::string secret = "first";
        // The secret is handed over as a function, not a string, so that it can be asked for again
        // at each request. The lambda refers to the local variable, which is how the change
        // further down reaches it.
        ControlApiTotals totals(http, [&secret] { return secret; });
        EXPECT_EQ(finish(clock, totals.readTotals()), c.expected);
        ASSERT_EQ(http.requests().size(), 1u);
        const HttpRequest& request = http.requests().front();
        EXPECT_EQ(request.url, QStringLiteral("http://127.0.0.1:9192/connections"));
        // The control interface is on the loopback address and must be reached directly, not
        // through the core's own proxy.
        EXPECT_FALSE(request.proxy.has_value());
        EXPECT_EQ(request.timeout, 2s);
        using Header = std::pair<QByteArray, QByteArray>;
        EXPECT_EQ(request.headers, QList<Header>({ { "Authorization", "Bearer first" } }));

        // Asked afresh: a newer connect's core has a secret of its own.
        secret = "second";
        http.enqueue(c.answer);
        // The result is ignored on purpose: whatever the first answer was, even a failure, the
        // second read must still send a request with the new secret.
        finish(clock, totals.readTotals());
        ASSERT_EQ(http.requests().size(), 2u);
        EXPECT_EQ(http.requests().back().headers, QList<Header>({ { "Authorization", "Bearer second" } }));
    }
}

TEST(ControlApiLatency, AsksTheGroupToTestNowWithinThreeSecondsWithTheSecret)
{
    // StillTesting means the time limit passed, NothingNew a well-formed object without a usable
    // figure, and Failed an answer that is an error or cannot be read.
    struct Case {
        const char* name;
        FakeHttpAnswer answer;
        LatencyTest expected;
    };
    // A usable delay is a whole number above zero: 0, the string "40" and 1.5 are all passed over,
    // which leaves NothingNew. The endless body is one byte longer than the maxBodyBytes checked
    // below.
    const Case cases[] = {
        { "new results", FakeHttpAnswer::reply(200, R"({"node-1":48,"node-3":312})"), LatencyTest::Measured },
        { "just in time", FakeHttpAnswer::reply(200, R"({"node-2":7})").after(2999ms),
            LatencyTest::Measured },
        { "too late: the core goes on testing", FakeHttpAnswer::reply(200, R"({"node-2":7})").after(3s),
            LatencyTest::StillTesting },
        { "no answer at all", FakeHttpAnswer::hang(), LatencyTest::StillTesting },
        { "every test failed, or its own check runs", FakeHttpAnswer::reply(200, "{}\n"),
            LatencyTest::NothingNew },
        { "results of no use", FakeHttpAnswer::reply(200, R"({"node-1":0,"node-2":"40","node-3":1.5})"),
            LatencyTest::NothingNew },
        { "no such group", FakeHttpAnswer::reply(404, R"({"message":"Resource not found"})"),
            LatencyTest::Failed },
        { "a wrong secret", FakeHttpAnswer::reply(401, R"({"message":"Unauthorized"})"),
            LatencyTest::Failed },
        { "the core's own time-out", FakeHttpAnswer::reply(504, R"({"message":"Timeout"})"),
            LatencyTest::Failed },
        { "not an object", FakeHttpAnswer::reply(200, "[48]"), LatencyTest::Failed },
        { "garbage", FakeHttpAnswer::reply(200, "<html>"), LatencyTest::Failed },
        { "an endless body", FakeHttpAnswer::reply(200, QByteArray(1024 * 1024 + 1, ' ')),
            LatencyTest::Failed },
        { "refused", FakeHttpAnswer::fail(), LatencyTest::Failed },
    };
    for (const auto& c : cases) {
        ManualClock clock;
        FakeHttpClient http(clock);
        http.enqueue(c.answer);
        ControlApiLatency latency(http, [] { return std::string("core-secret"); });
        EXPECT_EQ(finish(clock, latency.testLatency()), c.expected) << c.name;
        ASSERT_EQ(http.requests().size(), 1u);
        const HttpRequest& request = http.requests().front();
        // The core refuses a test without its own limit.
        EXPECT_EQ(request.url, QStringLiteral("http://127.0.0.1:9192/group/proxy/delay?timeout=3000"));
        EXPECT_FALSE(request.proxy.has_value());
        // The client's limit equals the timeout=3000 in the address, so the two have to be changed
        // together.
        EXPECT_EQ(request.timeout, 3s);
        EXPECT_EQ(request.maxBodyBytes, 1024 * 1024);
        using Header = std::pair<QByteArray, QByteArray>;
        EXPECT_EQ(request.headers, QList<Header>({ { "Authorization", "Bearer core-secret" } }));
    }
}

TEST(TunnelAlive, ProbesThroughTheCoreProxyAndJudgesTheStatus)
{
    struct Case {
        FakeHttpAnswer answer;
        bool alive;
    };
    // Only the 200 and 204 answers pass. A redirect counts as dead, since something other than the
    // check host may have sent it. The oversized body is 65537 bytes, one over 64 KiB, and fails
    // despite its status of 200.
    const Case cases[] = {
        { FakeHttpAnswer::reply(204), true },
        { FakeHttpAnswer::reply(200, "ok"), true },
        { FakeHttpAnswer::reply(204).after(9999ms), true },
        { FakeHttpAnswer::reply(204).after(10s), false },
        { FakeHttpAnswer::hang(), false },
        { FakeHttpAnswer::reply(302), false },
        { FakeHttpAnswer::reply(502), false }, // the core's proxy could not reach the check host
        { FakeHttpAnswer::reply(200, QByteArray(64 * 1024 + 1, 'x')), false },
        { FakeHttpAnswer::fail(HttpResult::Failure::Network), false },
    };
    for (const auto& c : cases) {
        ManualClock clock;
        FakeHttpClient http(clock);
        http.enqueue(c.answer);
        TunnelAlive probe(http);
        EXPECT_EQ(finish(clock, probe.tunnelAlive()), c.alive);
        ASSERT_EQ(http.requests().size(), 1u);
        const HttpRequest& request = http.requests().front();
        EXPECT_EQ(request.proxy, (HttpProxy { "127.0.0.1", 12434 }));
        EXPECT_TRUE(request.ownClient) << "a kept-alive proxy connection would outlive its core";
        // The scheme matters: for plain http a proxy is sent the whole address and fetches it
        // itself, whereas https would ask it for a CONNECT tunnel. The host is left open here.
        EXPECT_TRUE(request.url.startsWith("http://")) << request.url.toStdString();
        EXPECT_TRUE(request.url.endsWith("/generate_204")) << request.url.toStdString();
    }
}

TEST(TunnelAlive, RealRequestGoesToTheProxyWithTheAbsoluteCheckUrl)
{
    LocalHttpServer proxy;
    ASSERT_TRUE(proxy.isListening());
    QtHttpClient http;
    // The .invalid ending is reserved and never resolves, so a 204 can only have come by way of
    // the proxy.
    const QString checkUrl = QStringLiteral("http://check.invalid/generate_204");
    TunnelAlive probe(http, HttpProxy { "127.0.0.1", proxy.port() }, checkUrl);

    proxy.enqueue(ScriptedReply { .status = 204 });
    EXPECT_TRUE(waitForTask(probe.tunnelAlive()));
    ASSERT_EQ(proxy.requests().size(), 1);
    // A request sent straight to a server would carry just the path /generate_204; the absolute
    // address shows that the client treated this server as a proxy.
    EXPECT_EQ(proxy.requests().front().target, checkUrl.toUtf8());

    // A connection dropped without an answer and an unwanted status must both come back as plain
    // false, not as an exception.
    proxy.enqueue(ScriptedReply { .drop = true });
    EXPECT_FALSE(waitForTask(probe.tunnelAlive()));
    proxy.enqueue(ScriptedReply { .status = 404 });
    EXPECT_FALSE(waitForTask(probe.tunnelAlive()));
}
