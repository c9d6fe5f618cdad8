/*
 * Checks the watchdog that counts statistics events with upload but no download while the status
 * is connected. The twentieth in a row resets the count and, unless a fix time was recorded less
 * than 120 s ago, records the current time and calls the fix. With an empty service source the
 * time is recorded but the fix is not called. An event of another kind sets the count back to
 * zero.
 */
#include "manual_clock.h"
#include "model/connection_values.h"
#include "service/wedge_watchdog.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class WedgeWatchdogTest : public ::testing::Test {
protected:
    ManualClock clock;
    Observable<QString> status { status::kConnected };
    QString serviceSource = QStringLiteral("tarn");
    int fixes = 0;
    WedgeWatchdog watchdog { clock, status, [this] { return serviceSource; }, [this] { ++fixes; } };

    // Wedged events at the bridge's 1.5 s statistics interval.
    void wedged(int events)
    {
        for (int i = 0; i < events; ++i) {
            // The clock moves before the event, so the recorded fix time equals clock.now() after
            // the call.
            clock.advance(1500ms);
            watchdog.watch(0, 4096);
        }
    }

    // A wedged stretch whose twentieth event comes at the given instant.
    void wedgedUntil(Instant last)
    {
        // These only build up the count, so the clock can jump right before the event that
        // decides.
        for (int i = 0; i < 19; ++i)
            watchdog.watch(0, 4096);
        clock.setNow(last);
        watchdog.watch(0, 4096);
    }
};

} // namespace

TEST_F(WedgeWatchdogTest, TheTwentiethWedgedEventInARowFires)
{
    wedged(19);
    EXPECT_EQ(fixes, 0);
    EXPECT_EQ(watchdog.wedgeTicks(), 19);
    wedged(1);
    EXPECT_EQ(fixes, 1);
    EXPECT_EQ(watchdog.wedgeTicks(), 0);
    EXPECT_EQ(watchdog.lastWedgeFixAt(), clock.now());

    watchdog.watch(-1, 1); // a negative download counts as none
    EXPECT_EQ(watchdog.wedgeTicks(), 1);
}

TEST_F(WedgeWatchdogTest, AnyEventThatIsNotWedgedStartsTheCountOver)
{
    struct Case {
        const char* what;
        QString status;
        qint64 down, up;
    };
    const Case cases[] = {
        { "downlink arrives", status::kConnected, 1, 4096 },
        { "nothing moves", status::kConnected, 0, 0 },
        { "still connecting", status::kConnecting, 0, 4096 },
        { "disconnected", status::kDisconnected, 0, 4096 },
    };
    for (const auto& c : cases) {
        status.set(status::kConnected);
        wedged(19);
        status.set(c.status);
        watchdog.watch(c.down, c.up);
        EXPECT_EQ(watchdog.wedgeTicks(), 0) << c.what;
        status.set(status::kConnected);
        wedged(19);
        EXPECT_EQ(fixes, 0) << c.what;
        // Clears the 19 events left over; otherwise the next row's first wedged event would be the
        // twentieth and would fire.
        watchdog.watch(1, 1);
    }
}

TEST_F(WedgeWatchdogTest, FiresAtMostOncePerHundredTwentySeconds)
{
    wedged(20);
    ASSERT_EQ(fixes, 1);
    const Instant firstFix = clock.now();
    wedged(20); // 30 s later: counted out, reset, but held back
    EXPECT_EQ(fixes, 1);
    EXPECT_EQ(watchdog.wedgeTicks(), 0);
    EXPECT_EQ(watchdog.lastWedgeFixAt(), firstFix);

    // One microsecond short, the count is used up without moving the recorded time, so the next
    // stretch is still measured from firstFix.
    wedgedUntil(firstFix + 120s - 1us);
    EXPECT_EQ(fixes, 1);
    wedgedUntil(firstFix + 120s);
    EXPECT_EQ(fixes, 2);
}

TEST_F(WedgeWatchdogTest, BeforeAnyConnectItRecordsTheTimeButFiresNothing)
{
    serviceSource.clear();
    wedged(20);
    EXPECT_EQ(fixes, 0);
    ASSERT_TRUE(watchdog.lastWedgeFixAt().has_value());
    const Instant recorded = *watchdog.lastWedgeFixAt();

    serviceSource = QStringLiteral("tarn");
    wedged(20); // within 120 s of the recorded time
    EXPECT_EQ(fixes, 0);
    // The previous stretch ended 30 s after the recorded time; from here the twentieth event comes
    // at 150 s, past the limit.
    clock.setNow(recorded + 120s);
    wedged(20);
    EXPECT_EQ(fixes, 1);
}
