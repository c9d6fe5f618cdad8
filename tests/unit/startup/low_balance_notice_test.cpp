// The tray's notice that the balance runs out, on the manual clock: when it comes first, that
// it comes at most once a day and again the next day, that a start within the day does not
// repeat it, and that a top-up or a spent balance ends it.
#include "manual_clock.h"
#include "memory_preferences.h"
#include "ui_fakes.h"

#include "startup/low_balance_notice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

class LowBalanceNoticeTest : public ::testing::Test {
protected:
    LowBalanceNoticeTest() { subscriptions.setSubscription(expiringIn(5 * 24h)); }

    TarnSubscription expiringIn(std::chrono::microseconds left)
    {
        TarnSubscription sub = makeSubscription({ "Amsterdam", "Berlin" });
        sub.expire = clock.now() + left;
        return sub;
    }

    // The program as it starts: the notice looks once and then sleeps.
    void start()
    {
        notice = std::make_unique<LowBalanceNotice>(LowBalanceNotice::Parts {
            .subscriptions = subscriptions,
            .preferences = preferences,
            .clock = clock,
            .notify =
                [this](const QString& title, const QString& text) {
                    shown << title + " | " + text;
                    return trayShows;
                },
        });
    }

    ManualClock clock;
    MemoryPreferences preferences;
    FakeSubscriptions subscriptions { clock };
    QStringList shown;
    bool trayShows = true;
    std::unique_ptr<LowBalanceNotice> notice;
};

TEST_F(LowBalanceNoticeTest, ComesWhenThreeDaysAreLeftNotBeforeAndThenOnceADay)
{
    start();
    // Five days left: the count turns to three (less than four whole days) a day on.
    clock.advance(24h);
    EXPECT_TRUE(shown.isEmpty()) << "four whole days left is not low";
    clock.advance(1ms);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0],
        "Баланс TARN VPN заканчивается | Осталось ≈ 3\u00A0дня. Пополните баланс в боте @Tarn_vpn_bot, "
        "чтобы VPN не отключился.");

    // The hourly refresh finds the same list and tells the watchers all the same.
    for (int hour = 0; hour < 23; ++hour) {
        clock.advance(1h);
        subscriptions.setSubscription(subscriptions.sub);
    }
    clock.advance(1h - 1ms);
    EXPECT_EQ(shown.size(), 1) << "at most once a day";
    clock.advance(1ms);
    ASSERT_EQ(shown.size(), 2) << "again the next day";
    EXPECT_TRUE(shown[1].contains("Осталось ≈ 2\u00A0дня.")) << shown[1].toStdString();

    clock.advance(2 * 24h);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[3].contains("Осталось меньше суток.")) << shown[3].toStdString();

    // Expired: the window's balance-over body says it; no notice repeats it.
    clock.advance(3 * 24h);
    EXPECT_EQ(shown.size(), 4);
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(LowBalanceNoticeTest, AStartWithinTheDayDoesNotRepeatItAndOneADayLaterDoes)
{
    subscriptions.setSubscription(expiringIn(2 * 24h));
    start();
    ASSERT_EQ(shown.size(), 1);

    notice.reset(); // the program ends
    clock.advance(20h);
    start();
    EXPECT_EQ(shown.size(), 1) << "kept across starts";
    clock.advance(4h);
    EXPECT_EQ(shown.size(), 2);

    notice.reset();
    start();
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(LowBalanceNoticeTest, ATopUpOrASpentBalanceEndsIt)
{
    struct Case {
        const char* what;
        std::function<TarnSubscription()> after;
    };
    const Case cases[] = {
        { "topped up to a month", [this] { return expiringIn(30 * 24h); } },
        { "balance over",
            [this] {
                TarnSubscription over = expiringIn(24h);
                over.servers = { { QStringLiteral("vless://stub#\u26D4 Баланс закончился"),
                    QStringLiteral("\u26D4 Баланс закончился") } };
                return over;
            } },
        { "no expiry",
            [this] {
                TarnSubscription open = expiringIn(24h);
                open.expire.reset();
                return open;
            } },
    };
    for (const Case& c : cases) {
        preferences.remove(LowBalanceNotice::kPreferenceKey);
        subscriptions.setSubscription(expiringIn(2 * 24h));
        shown.clear();
        start();
        ASSERT_EQ(shown.size(), 1) << c.what;
        clock.advance(1h);
        subscriptions.setSubscription(c.after());
        clock.advance(3 * 24h);
        EXPECT_EQ(shown.size(), 1) << c.what;
        notice.reset();
    }
}

TEST_F(LowBalanceNoticeTest, ANoticeThatCouldNotBeShownIsNotCountedAndOneFromAWrongClockSilencesNothing)
{
    subscriptions.setSubscription(expiringIn(2 * 24h));
    trayShows = false; // no tray on this desktop
    start();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_FALSE(preferences.integer(LowBalanceNotice::kPreferenceKey).has_value());
    notice.reset();

    // Remembered while the clock stood a year ahead.
    trayShows = true;
    preferences.setInteger(
        LowBalanceNotice::kPreferenceKey, instant::toMilliseconds(clock.now() + 365 * 24h));
    start();
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(preferences.integer(LowBalanceNotice::kPreferenceKey), instant::toMilliseconds(clock.now()));
}

} // namespace
