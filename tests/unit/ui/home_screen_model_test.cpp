/*
 * Checks what the home screen model shows and announces, without a window or a real clock. A test
 * writes a subscription into the fake or a value into the connection values, then reads the
 * model's texts straight away. Signals are counted separately, because a correct text that is
 * never announced would leave a bound screen stale. Time moves only through the manual clock, so
 * day turns and reading ages are exact to the millisecond. In one case the flow runs the other
 * way: the model writes to the connection values whether it wants latency readings.
 */
#include "manual_clock.h"
#include "model/connection_values.h"
#include "ui/home_screen_model.h"
#include "ui_fakes.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

class ScreenModel : public ::testing::Test {
protected:
    // Replaces the whole subscription with a fresh one holding a single usable server, so nothing
    // carries over from an earlier call. The expiry is counted from the manual clock's present
    // moment; a negative offset gives a subscription that has already run out.
    void setExpiry(std::optional<std::chrono::microseconds> fromNow, const QString& announce = {})
    {
        TarnSubscription sub = makeSubscription({ QStringLiteral("NL") });
        if (fromNow)
            sub.expire = clock.now() + *fromNow;
        sub.announce = announce;
        subscriptions.setSubscription(sub);
    }

    // The order of these members matters: the model is built from the three above it and, declared
    // last, is destroyed first. Its end also reaches the connection values, whose latencyWanted is
    // cleared when a model goes.
    ManualClock clock;
    ConnectionValues connection;
    FakeSubscriptions subscriptions { clock };
    HomeScreenModel model { subscriptions, connection, clock };
};

namespace {
// Counts the emissions of a signal without a window or QtTest.
template <typename Signal> std::shared_ptr<int> countEmissions(HomeScreenModel& model, Signal signal)
{
    // The connected lambda shares ownership of the counter, because the connection lives as long
    // as the model, which outlasts the local variables of a test body. Only emissions after this
    // call are counted, so the place of the call decides what a test measures.
    auto count = std::make_shared<int>(0);
    QObject::connect(&model, signal, [count] { ++*count; });
    return count;
}
} // namespace

TEST_F(ScreenModel, BodyFollowsTheSubscription)
{
    using Body = HomeScreenModel::Body;
    const auto changes = countEmissions(model, &HomeScreenModel::subscriptionChanged);
    EXPECT_EQ(model.body(), Body::Onboarding);
    subscriptions.setSubscription(makeSubscription({ QStringLiteral("NL") }));
    EXPECT_EQ(model.body(), Body::Main);
    // One server whose name starts with the stop sign leaves nothing usable, and that is what
    // reads as a spent balance. The empty list below has no such entry and stays on the main body.
    subscriptions.setSubscription(makeSubscription({ QStringLiteral("⛔ Баланс закончился") }));
    EXPECT_EQ(model.body(), Body::BalanceOver);
    subscriptions.setSubscription(makeSubscription({})); // no servers at all is not "over"
    EXPECT_EQ(model.body(), Body::Main);
    EXPECT_EQ(*changes, 3);
}

// The pill counts whole days, rounded down and never below zero: 3 days and 1 hour reads 3 and is
// low, 4 days and 1 hour reads 4 and is not, and 5 minutes past the expiry reads 0. The number
// also picks the Russian word form, hence the row with 21.
TEST_F(ScreenModel, BalanceCardByDaysLeftAndAnnouncement)
{
    // Shown only when there is neither an expiry nor an announcement. An announcement takes the
    // note in either case, and a known expiry without one leaves the note empty.
    const QString hint = QStringLiteral("Баланс и\u00A0пополнение\u00A0— в\u00A0боте\u00A0@Tarn_vpn_bot");
    const struct {
        std::optional<std::chrono::microseconds> expiry;
        const char* announce;
        const char* pill;
        bool low;
        QString note;
    } cases[] = {
        { std::nullopt, "", "", false, hint },
        { std::nullopt, "Скидка 20%", "", false, QStringLiteral("Скидка 20%") },
        { 3 * 24h + 1h, "", "≈\u00A03\u00A0дня", true, QString() },
        { 4 * 24h + 1h, "", "≈\u00A04\u00A0дня", false, QString() },
        { 4 * 24h + 1h, "Техработы", "≈\u00A04\u00A0дня", false, QStringLiteral("Техработы") },
        { -5min, "", "≈\u00A00\u00A0дней", true, QString() },
        { 21 * 24h + 1h, "", "≈\u00A021\u00A0день", false, QString() },
    };
    // All rows run on the same model, so each also checks that the texts of the row before are
    // gone.
    for (const auto& c : cases) {
        setExpiry(c.expiry, QString::fromUtf8(c.announce));
        EXPECT_EQ(model.pillText(), QString::fromUtf8(c.pill)) << c.pill;
        EXPECT_EQ(model.balanceLow(), c.low) << c.pill;
        EXPECT_EQ(model.balanceNote(), c.note) << c.pill;
    }
}

TEST_F(ScreenModel, BalanceTextsAreAnnouncedAgainWhenTheDayTurns)
{
    // The extra 2 hours put the first turn at a known moment: after 2 hours exactly 4 days remain,
    // and one millisecond later only 3 whole days do.
    setExpiry(4 * 24h + 2h);
    const auto announced = countEmissions(model, &HomeScreenModel::balanceChanged);
    const auto bodyChanges = countEmissions(model, &HomeScreenModel::subscriptionChanged);
    EXPECT_EQ(model.pillText(), QStringLiteral("≈\u00A04\u00A0дня"));
    EXPECT_FALSE(model.balanceLow());

    clock.advance(2h); // exactly four days left still reads four
    EXPECT_EQ(*announced, 0);
    clock.advance(1ms);
    EXPECT_EQ(*announced, 1);
    EXPECT_EQ(model.pillText(), QStringLiteral("≈\u00A03\u00A0дня"));
    EXPECT_TRUE(model.balanceLow());

    // Leaves 3 days and 1 millisecond to go, just short of the next turn, so a second announcement
    // here would come too early.
    clock.advance(24h - 2ms);
    EXPECT_EQ(*announced, 1) << "one timer at the turn, no polling in between";
    // A single jump crosses three turns, from 3 to 2, 2 to 1 and 1 to 0, so the timer has to be
    // set again inside the advance. With the first turn that makes 4 announcements, and 1
    // millisecond is still left before the expiry.
    clock.advance(3 * 24h);
    EXPECT_EQ(*announced, 4);
    EXPECT_EQ(model.pillText(), QStringLiteral("≈\u00A00\u00A0дней"));
    EXPECT_EQ(clock.activeTimers(), 0u) << "nothing changes after 0 days";
    EXPECT_EQ(*bodyChanges, 0) << "the rest of the screen is left alone";
}

// The first subscription would turn just after 1 hour, the second just after 5. Going past the
// first moment in silence and then past the second with one announcement shows that the old timer
// was dropped and did not merely fire unseen.
TEST_F(ScreenModel, ANewSubscriptionReplacesTheDayTimer)
{
    setExpiry(10 * 24h + 1h);
    setExpiry(2 * 24h + 5h);
    EXPECT_EQ(clock.activeTimers(), 1u);
    const auto announced = countEmissions(model, &HomeScreenModel::balanceChanged);
    clock.advance(1h + 1ms);
    EXPECT_EQ(*announced, 0) << "the first subscription's turn is gone";
    clock.advance(4h);
    EXPECT_EQ(*announced, 1);
    // Without an expiry there is no day to wait for, so the timer must go, and it must stay gone
    // when the subscription itself is removed.
    setExpiry(std::nullopt);
    EXPECT_EQ(clock.activeTimers(), 0u);
    subscriptions.setSubscription(std::nullopt);
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(ScreenModel, ServerEntriesMarkExactlyTheSelectedName)
{
    // Collects the titles of all marked entries and not just the first, so that double marks and
    // missing marks both show up.
    const auto marked = [this] {
        QStringList names;
        for (const QVariant& entry : model.servers()) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("selected")).toBool())
                names.append(map.value(QStringLiteral("title")).toString());
        }
        return names;
    };
    // NL appears twice on purpose: the choice is stored as a name, so both entries carry the mark.
    // The entry with the stop sign is left out of the picker.
    subscriptions.setSubscription(makeSubscription(
        { QStringLiteral("NL"), QStringLiteral("DE"), QStringLiteral("NL"), QStringLiteral("⛔ stub") }));
    EXPECT_EQ(model.servers().size(), 4); // automatic + three usable
    EXPECT_EQ(marked(), QStringList { QStringLiteral("Авто\u00A0— лучший сервер") });
    subscriptions.setSelected(QStringLiteral("NL"));
    EXPECT_EQ(marked(), QStringList({ QStringLiteral("NL"), QStringLiteral("NL") }));
    subscriptions.setSelected(QStringLiteral("nl")); // case counts
    EXPECT_TRUE(marked().isEmpty());
    subscriptions.setSelected(QStringLiteral("⛔ stub")); // no longer usable: nothing marked
    EXPECT_TRUE(marked().isEmpty());
    // The label falls back to the automatic choice when the stored name matches no usable server,
    // although the automatic entry itself is not marked.
    EXPECT_EQ(model.selectedLabel(), QStringLiteral("Авто\u00A0— лучший сервер"));
}

// What the service names is shown cleaned and cut, while the picker still selects by the
// stored name and the stored values stay as they came.
TEST_F(ScreenModel, OutsideNamesAreShownCleanedAndSelectedAsStored)
{
    // Joins a text direction override, a line break and a million letters. In the title the
    // override disappears, the line break becomes a space and the length is cut.
    const QString hostile = QStringLiteral("\u202EA\nB") + QString(1'000'000, u'x');
    TarnSubscription sub = makeSubscription({ hostile });
    sub.announce = QStringLiteral("line\n").repeated(1000);
    subscriptions.setSubscription(sub);
    subscriptions.setSelected(hostile);

    // Index 0 is the automatic entry, so the first real server is at 1. Its value keeps the raw
    // name, because a cleaned one would no longer match the stored choice.
    const QVariantMap entry = model.servers().at(1).toMap();
    EXPECT_EQ(entry.value(QStringLiteral("value")).toString(), hostile);
    const QString title = entry.value(QStringLiteral("title")).toString();
    EXPECT_TRUE(title.startsWith(QStringLiteral("A Bxx"))) << title.left(10).toStdString();
    EXPECT_LE(title.size(), 81);
    EXPECT_TRUE(entry.value(QStringLiteral("selected")).toBool());
    EXPECT_EQ(model.selectedLabel(), title);
    EXPECT_LE(model.balanceNote().count(u'\n'), 5);
    EXPECT_EQ(subscriptions.current()->servers.front().name, hostile);
}

// A status the model does not know reads as off. PAUSED follows CONNECTING in the table, so its
// row cannot pass on texts left over from the row before.
TEST_F(ScreenModel, PowerAreaFollowsTheStatus)
{
    using Mode = HomeScreenModel::PowerMode;
    const struct {
        QString status;
        Mode mode;
        const char* label;
        const char* text;
    } cases[] = {
        { status::kConnected, Mode::On, "СТОП", "Подключено" },
        { status::kDisconnected, Mode::Off, "ПУСК", "Отключено" },
        { status::kConnecting, Mode::Connecting, "ЖДИТЕ", "Подключение…" },
        { QStringLiteral("PAUSED"), Mode::Off, "ПУСК", "Отключено" },
    };
    const auto changes = countEmissions(model, &HomeScreenModel::statusChanged);
    for (const auto& c : cases) {
        connection.status.set(c.status);
        EXPECT_EQ(model.powerMode(), c.mode);
        EXPECT_EQ(model.powerLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(model.statusText(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(*changes, 4);
}

TEST_F(ScreenModel, ConnectedSaysItChecksUntilTheFirstLiveProbe)
{
    // The three announcements are the probe flag going up, the status becoming connected and the
    // flag going down. The last one matters most, since no status change comes with it to refresh
    // the line.
    const auto changes = countEmissions(model, &HomeScreenModel::statusChanged);
    connection.awaitingProbe.set(true);
    connection.status.set(status::kConnected);
    EXPECT_EQ(model.powerMode(), HomeScreenModel::PowerMode::On);
    EXPECT_EQ(model.powerLabel(), QStringLiteral("СТОП"));
    EXPECT_EQ(model.statusText(), QStringLiteral("Проверяю связь…"));
    EXPECT_TRUE(model.checking());
    connection.awaitingProbe.set(false);
    EXPECT_EQ(model.statusText(), QStringLiteral("Подключено"));
    EXPECT_FALSE(model.checking());
    EXPECT_EQ(*changes, 3) << "the line changes when the probe answers, the status staying";

    // Only "CONNECTED" is checked: the other states keep their own words.
    connection.awaitingProbe.set(true);
    connection.status.set(status::kConnecting);
    EXPECT_EQ(model.statusText(), QStringLiteral("Подключение…"));
    EXPECT_FALSE(model.checking());
}

TEST_F(ScreenModel, EverySpeedValueUpdatesTheSpeedLine)
{
    const auto changes = countEmissions(model, &HomeScreenModel::speedChanged);
    connection.speed.set(makeSpeed(1536, 0));
    connection.speed.set(makeSpeed(1536, 0)); // a new list, though equal
    EXPECT_EQ(*changes, 2);
    // 1536 bytes are about one and a half kilobytes and read as 2, so the figure is rounded to a
    // whole number and not cut off.
    EXPECT_EQ(model.speedText(), QStringLiteral("↓ 2\u00A0КБ/с   ↑ 0\u00A0Б/с"));
}

namespace {
// Readings are keyed by link and not by name, so this has to build the same link that
// makeSubscription gives a server of that name. Otherwise no reading would find its entry.
QString linkOf(const char* name)
{
    return QStringLiteral("vless://id@host:443#") + QString::fromUtf8(name);
}
} // namespace

// The rows sit on the edges: 150 ms is level 1 and 151 is level 2, while an age of exactly 5
// minutes is not shown and one second more is. A failed probe shows a dash with level 0, whereas a
// server with no reading shows nothing at all.
TEST_F(ScreenModel, PickerEntriesCarryTheCoresLatencyAndTheAutoEntryTheServerInUse)
{
    subscriptions.setSubscription(makeSubscription({ QStringLiteral("Fast"), QStringLiteral("Fair"),
        QStringLiteral("Slow"), QStringLiteral("Dead"), QStringLiteral("New") }));
    auto snapshot = std::make_shared<LatencySnapshot>();
    snapshot->live = true;
    snapshot->inUseLink = linkOf("Fair");
    const Instant now = clock.now();
    snapshot->byLink[linkOf("Fast")] = { 150, now - 5min };
    snapshot->byLink[linkOf("Fair")] = { 151, now };
    snapshot->byLink[linkOf("Slow")] = { 401, now - 5min - 1s };
    snapshot->byLink[linkOf("Dead")] = { std::nullopt, now - 3h };
    const auto changes = countEmissions(model, &HomeScreenModel::serversChanged);
    connection.latency.set(snapshot);
    EXPECT_EQ(*changes, 1);

    const struct {
        const char* latency;
        int level;
        const char* age;
    } expected[] = {
        { "151 мс", 2, "" }, // Авто: the server in use
        { "150 мс", 1, "" }, { "151 мс", 2, "" }, { "401 мс", 3, "5 мин назад" }, { "—", 0, "3 ч назад" },
        { "", 0, "" }, // not measured
    };
    const QVariantList entries = model.servers();
    ASSERT_EQ(entries.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QVariantMap e = entries.at(i).toMap();
        const QString context = e.value(QStringLiteral("title")).toString();
        // The texts hold non-breaking spaces; turning them into plain ones lets the table above
        // stay readable.
        EXPECT_EQ(e.value(QStringLiteral("latency")).toString().replace(QChar(0xA0), u' '),
            QString::fromUtf8(expected[i].latency))
            << context.toStdString();
        EXPECT_EQ(e.value(QStringLiteral("latencyLevel")).toInt(), expected[i].level)
            << context.toStdString();
        EXPECT_EQ(e.value(QStringLiteral("latencyAge")).toString().replace(QChar(0xA0), u' '),
            QString::fromUtf8(expected[i].age))
            << context.toStdString();
        EXPECT_FALSE(e.value(QStringLiteral("latencyOld")).toBool());
    }
    EXPECT_EQ(model.inUseText(), QStringLiteral("Сейчас: Fair"));

    // The core stopped: the readings stay, marked old, and nobody is in use.
    auto old = std::make_shared<LatencySnapshot>(*snapshot);
    // Only the copy is changed. The first snapshot stays live, and it is set again further down.
    old->live = false;
    connection.latency.set(old);
    const QVariantMap fast = model.servers().at(1).toMap();
    EXPECT_EQ(fast.value(QStringLiteral("latencyLevel")).toInt(), 1);
    EXPECT_TRUE(fast.value(QStringLiteral("latencyOld")).toBool());
    EXPECT_EQ(model.servers().at(0).toMap().value(QStringLiteral("latency")).toString(), QString());
    EXPECT_EQ(model.inUseText(), QString());

    // A chosen server is what it is: no "in use" line.
    connection.latency.set(snapshot);
    // The live snapshot naming Fair is back in place, so the empty line can only come from the
    // choice and not from a stopped core.
    subscriptions.chosen = QStringLiteral("Slow");
    EXPECT_EQ(model.inUseText(), QString());
}

// Two things must hold: the window is shown, and either the main body or the picker is on it. An
// open picker in a hidden window therefore asks for nothing, while one over the onboarding body
// does.
TEST_F(ScreenModel, LatencyIsWantedOnlyWhileTheWindowShowsTheServerCardOrThePicker)
{
    const struct {
        bool subscribed;
        bool windowShown;
        bool pickerOpen;
        bool wanted;
    } cases[] = {
        { true, true, false, true }, // the main body with its server card
        { true, false, false, false }, // hidden in the tray
        { true, false, true, false },
        { false, true, false, false }, // onboarding: no server card
        { false, true, true, true },
    };
    for (const auto& c : cases) {
        if (c.subscribed)
            subscriptions.setSubscription(makeSubscription({ QStringLiteral("NL") }));
        else
            subscriptions.setSubscription(std::nullopt);
        model.setWindowShown(c.windowShown);
        model.setPickerOpen(c.pickerOpen);
        EXPECT_EQ(connection.latencyWanted.value(), c.wanted)
            << c.subscribed << c.windowShown << c.pickerOpen;
    }
    model.setWindowShown(true);
    model.setPickerOpen(true);
    {
        // Both models write to the same connection value, which is true at this point. Finding it
        // false after the block shows that a model does not leave its wish behind when it is
        // destroyed.
        HomeScreenModel second { subscriptions, connection, clock };
    }
    EXPECT_FALSE(connection.latencyWanted.value()) << "a model that is gone looks at nothing";
}

TEST_F(ScreenModel, TheBalanceCardNamesTheSubscriptionAndItsTrafficWhenTheServiceSaysThem)
{
    // The first two traffic figures are added and shown against the third: 1'288'490'188 and
    // 12'025'908'428 bytes make 12.4 GB of 100.0. Plain bytes carry no decimal, as in 512, and a
    // third figure of zero hides the line. The title comes through with its markup characters
    // intact.
    const struct {
        QString title;
        std::optional<TrafficQuota> traffic;
        const char* titleShown;
        const char* trafficShown;
    } cases[] = {
        { QString(), std::nullopt, "", "" },
        { QStringLiteral("Семейный"), TrafficQuota { 1'288'490'188, 12'025'908'428, 107'374'182'400 },
            "Семейный", "Трафик: 12.4\u00A0ГБ из\u00A0100.0\u00A0ГБ" },
        { QStringLiteral("<b>X</b>"), TrafficQuota { 512, 0, 1'048'576 }, "<b>X</b>",
            "Трафик: 512\u00A0Б из\u00A01.0\u00A0МБ" },
        { QString(), TrafficQuota { 5, 5, 0 }, "", "" }, // no allowance: nothing to measure against
    };
    for (const auto& c : cases) {
        TarnSubscription sub = makeSubscription({ QStringLiteral("NL") });
        sub.title = c.title;
        sub.traffic = c.traffic;
        const auto changes = countEmissions(model, &HomeScreenModel::balanceChanged);
        subscriptions.setSubscription(sub);
        EXPECT_GE(*changes, 1);
        EXPECT_EQ(model.subscriptionTitle(), QString::fromUtf8(c.titleShown));
        EXPECT_EQ(model.trafficText(), QString::fromUtf8(c.trafficShown));
    }
}

// The block changes the line while disconnected or connecting, but the button only while
// disconnected, where it offers to stop instead of start. Once connected, the flag has no effect
// on either.
TEST_F(ScreenModel, WhileTheKillSwitchHoldsTheLineSaysTheInternetIsBlockedAndTheButtonStops)
{
    struct Case {
        const char* status;
        bool blocked;
        HomeScreenModel::PowerMode mode;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        { "DISCONNECTED", true, HomeScreenModel::PowerMode::Blocked, "СТОП",
            "Интернет заблокирован до\u00A0подключения VPN" },
        { "CONNECTING", true, HomeScreenModel::PowerMode::Connecting, "ЖДИТЕ",
            "Интернет заблокирован до\u00A0подключения VPN" },
        // Up, nothing is held back, whatever a late value says.
        { "CONNECTED", true, HomeScreenModel::PowerMode::On, "СТОП", "Подключено" },
        { "DISCONNECTED", false, HomeScreenModel::PowerMode::Off, "ПУСК", "Отключено" },
        { "CONNECTING", false, HomeScreenModel::PowerMode::Connecting, "ЖДИТЕ", "Подключение…" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.blocked ? ", blocked" : ""));
        connection.status.set(QString::fromLatin1(c.status));
        // Counting starts after the status is set, so only the block's own announcements are seen.
        const auto changes = countEmissions(model, &HomeScreenModel::statusChanged);
        connection.blockedUntilTunnel.set(c.blocked);
        EXPECT_EQ(model.powerMode(), c.mode);
        EXPECT_EQ(model.powerLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(model.statusText(), QString::fromUtf8(c.text));
        EXPECT_EQ(model.blocked(), c.blocked && QLatin1String(c.status) != QLatin1String("CONNECTED"));
        // Lifts the block so that the next row starts without one. It also gives the second
        // announcement of a blocked row; in the other rows the flag was false all along, and
        // writing false again announces nothing.
        connection.blockedUntilTunnel.set(false);
        EXPECT_EQ(*changes, c.blocked ? 2 : 0) << "the line follows the block on its own";
    }
}
