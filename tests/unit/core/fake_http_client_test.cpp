/*
 * Shows how a scripted HTTP client picks its answers and times them on a manual clock. A get()
 * takes the next queued answer; with nothing queued it asks the responder, and with no responder
 * it fails with Network. Delays and timeouts pass only when the test advances the clock.
 */
#include "fake_http_client.h"
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Failure = HttpResult::Failure;

namespace {
HttpRequest requestTo(const char* url, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.url = QString::fromUtf8(url);
    request.timeout = timeout;
    return request;
}
} // namespace

TEST(FakeHttpClient, AnswersTakeTheirTimeOnTheClockAndLateOnesTimeOut)
{
    ManualClock clock;
    FakeHttpClient http(clock);
    http.enqueue(FakeHttpAnswer::reply(200, "late").after(3s));
    http.enqueue(FakeHttpAnswer::hang());
    http.enqueue(FakeHttpAnswer::reply(503).after(1s));

    // Answers go out in request order. late would come at 3 s but its timeout is 2 s; hung ends
    // only by its 5 s timeout; slow answers at 1 s, and its 503 is still a response, not a
    // failure.
    TaskProbe<HttpResult> late(http.get(requestTo("http://a/1", 2s)));
    TaskProbe<HttpResult> hung(http.get(requestTo("http://a/2", 5s)));
    TaskProbe<HttpResult> slow(http.get(requestTo("http://a/3", 2s)));
    EXPECT_EQ(http.inFlight(), 3);

    // The steps stop 1 ms short of each timeout: 1999 then 2000, 4999 then 5000.
    clock.advance(1999ms);
    ASSERT_TRUE(slow.done());
    EXPECT_EQ(slow.result().response().status, 503);
    EXPECT_FALSE(late.done());
    clock.advance(1ms);
    ASSERT_TRUE(late.done());
    EXPECT_EQ(late.result().failure(), Failure::TimedOut);
    clock.advance(2999ms);
    EXPECT_FALSE(hung.done());
    clock.advance(1ms);
    ASSERT_TRUE(hung.done());
    EXPECT_EQ(hung.result().failure(), Failure::TimedOut);
    EXPECT_EQ(http.inFlight(), 0);
    ASSERT_EQ(http.requests().size(), 3u);
    EXPECT_EQ(http.requests()[1].url, "http://a/2");
}

TEST(FakeHttpClient, QueueFirstThenResponderThenFailure)
{
    ManualClock clock;
    FakeHttpClient http(clock);
    http.enqueue(FakeHttpAnswer::fail(Failure::BadUrl));
    EXPECT_EQ(waitForTask(http.get(requestTo("x", 1s))).failure(), Failure::BadUrl);
    EXPECT_EQ(waitForTask(http.get(requestTo("x", 1s))).failure(), Failure::Network);

    http.setResponder([](const HttpRequest& request) {
        return FakeHttpAnswer::reply(200, request.url.toUtf8(), { { "Profile-Title", "t" } });
    });
    const HttpResult echoed = waitForTask(http.get(requestTo("http://echo/", 1s)));
    ASSERT_TRUE(echoed.ok());
    EXPECT_EQ(echoed.response().body, "http://echo/");
    // Sent as Profile-Title, so the lookup must ignore case.
    EXPECT_EQ(echoed.response().headers.value("profile-title"), "t");

    HttpRequest capped = requestTo("http://echo/", 1s);
    // The 12-byte body exceeds the cap of 4 and fails as a whole rather than being cut.
    capped.maxBodyBytes = 4;
    EXPECT_EQ(waitForTask(http.get(capped)).failure(), Failure::TooLarge);
}
