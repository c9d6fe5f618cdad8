// The tray as the connection's remote control, over the tray's fake service: the power entry,
// the icon and the tool-tip follow the connection values and the subscription; the tool-tip
// changes at most once a second and only when its text does; an idle program makes no calls.
#include "desktop_fakes.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "ui_fakes.h"

#include "model/connection_values.h"
#include "startup/desktop_tray.h"
#include "startup/tray_remote.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Wires a real DesktopTray and TrayRemote to fake window, icon and subscription services. Tests
// change the values or the subscription, move the clock, then look at the menu, the tool-tip and
// the shared log. Members are built in the order declared, so log and clock stand before whatever
// is given them, and remote comes last so that it is destroyed before the objects it was built
// over.
class TrayRemoteTest : public ::testing::Test {
protected:
    // The subscription and the tray are ready before the remote is made, so its first look at them
    // already finds servers and an initialised tray.
    TrayRemoteTest()
    {
        subscriptions.setSubscription(makeSubscription({ "Amsterdam", "🇳🇱 Нидерланды" }));
        tray.init();
        remote = std::make_unique<TrayRemote>(TrayRemote::Parts {
            .tray = tray,
            .connection = values,
            .subscriptions = subscriptions,
            .preferences = preferences,
            .clock = clock,
        });
    }

    // The power entry is expected first in the menu. With an empty menu, value(0) gives a default
    // entry, so a check fails instead of reading out of range.
    TrayMenuEntry power() const { return trayIcon.menu.value(0); }
    // Searches from the newest log line back and returns what follows the second space, which is
    // the icon's name. The result is empty when no icon call is in the log, as after log.clear().
    QString lastIcon() const
    {
        for (auto it = log.crbegin(); it != log.crend(); ++it) {
            if (it->startsWith("tray.icon "))
                return it->section(' ', 2);
        }
        return {};
    }
    // Goes in through the listener, as a click reported by the tray service would, so the number
    // is checked by the tray's own code.
    void chooseInMenu(int number) { trayIcon.listener.menuItemChosen(number); }

    QStringList log;
    FakeWindowService window { log };
    FakeTrayIconService trayIcon { log };
    ManualClock clock;
    MemoryPreferences preferences;
    ConnectionValues values;
    FakeSubscriptions subscriptions { clock };
    int toggles = 0;
    DesktopTray tray { DesktopTray::Parts {
        .window = window,
        .tray = trayIcon,
        .clock = clock,
        .killOtherInstances = {},
        .disconnectVpn = {},
        .togglePower = [this] { ++toggles; },
        .trayIconPath = "/x/tray.ico",
    } };
    std::unique_ptr<TrayRemote> remote;
};

TEST_F(TrayRemoteTest, TheEntryTheIconAndTheToolTipFollowTheConnection)
{
    const TarnSubscription usual = *subscriptions.sub;
    // The same subscription, but its only server is a notice that the balance is over; there is
    // nothing to connect to, so the entry must be disabled.
    TarnSubscription spent = usual;
    spent.servers = { { QStringLiteral("vless://stub#\u26D4 Баланс закончился"),
        QStringLiteral("\u26D4 Баланс закончился") } };
    const auto inUse = [&](const QString& link) {
        auto snapshot = std::make_shared<LatencySnapshot>();
        snapshot->inUseLink = link;
        snapshot->live = true;
        return Latencies(snapshot);
    };

    struct Case {
        const char* what;
        QString status;
        bool checking;
        std::optional<TarnSubscription> sub;
        // Empty stands for automatic choice, which the tool-tip names as such unless the latency
        // snapshot tells which server is in use.
        QString chosen;
        Latencies latency;
        QString label;
        bool enabled;
        QString icon;
        QString toolTip;
        bool toggling = false; // the power button's (or the entry's) press still runs
        bool blocked = false; // the kill switch holds the network for the user's on
    };
    // The cases run one after another on the same remote, so each also checks the move from the
    // state before it. Every input is set each time, which keeps a latency or a block from leaking
    // into the next case.
    const Case cases[] = {
        { "off", status::kDisconnected, false, usual, "", nullptr, "Подключить", true, "off",
            "TARN VPN — Отключено" },
        { "off without a subscription: no power button either", status::kDisconnected, false, std::nullopt,
            "", nullptr, "Подключить", false, "off", "TARN VPN — Отключено" },
        { "off with the balance over", status::kDisconnected, false, spent, "", nullptr, "Подключить", false,
            "off", "TARN VPN — Отключено" },
        { "connecting under auto", status::kConnecting, false, usual, "", nullptr, "Отменить подключение",
            true, "connecting", "TARN VPN — Подключение…\nСервер: Авто — лучший сервер" },
        { "the user's own connect, which a press could not cancel", status::kConnecting, false, usual, "",
            nullptr, "Подключение…", false, "connecting",
            "TARN VPN — Подключение…\nСервер: Авто — лучший сервер", true },
        { "connected, no traffic through it yet", status::kConnected, true, usual, "🇳🇱 Нидерланды", nullptr,
            "Отключить", true, "connecting",
            "TARN VPN — Проверяю связь…\nСервер: 🇳🇱 Нидерланды\n↓ 1.2\u00A0МБ/с   ↑ 40\u00A0КБ/с" },
        { "connected under auto, the core names its server", status::kConnected, false, usual, "",
            inUse("vless://id@host:443#Amsterdam"), "Отключить", true, "on",
            "TARN VPN — Подключено\nСервер: Amsterdam\n↓ 1.2\u00A0МБ/с   ↑ 40\u00A0КБ/с" },
        { "the ladder gave up with the kill switch on: the entry is the off", status::kDisconnected, false,
            usual, "", nullptr, "Отключить", true, "off",
            "TARN VPN — Интернет заблокирован до\u00A0подключения VPN", false, true },
        { "reconnecting with the kill switch on", status::kConnecting, false, usual, "", nullptr,
            "Отменить подключение", true, "connecting",
            "TARN VPN — Интернет заблокирован до\u00A0подключения VPN\nСервер: Авто — лучший сервер", false,
            true },
        { "back off", status::kDisconnected, false, usual, "", nullptr, "Подключить", true, "off",
            "TARN VPN — Отключено" },
    };
    // 1258291 bytes are 1.2 MB at 1024 to the step, and 40960 are 40 KB. The speed stays set for
    // all the cases, so those not connected also prove that it is left out of their tool-tip.
    values.speed.set(makeSpeed(1258291, 40960));
    for (const Case& c : cases) {
        subscriptions.setSubscription(c.sub);
        subscriptions.setSelected(c.chosen);
        values.latency.set(c.latency);
        values.awaitingProbe.set(c.checking);
        values.status.set(c.status);
        values.blockedUntilTunnel.set(c.blocked);
        remote->setToggling(c.toggling);
        // The setters above pass through mixed states one by one; only the state after this second
        // is checked, when the last text has been let through.
        clock.advance(1s); // the tool-tip's spacing
        EXPECT_EQ(power().key, "toggle") << c.what;
        EXPECT_EQ(power().label.toStdString(), c.label.toStdString()) << c.what;
        EXPECT_EQ(power().enabled, c.enabled) << c.what;
        EXPECT_EQ(lastIcon(), c.icon) << c.what;
        EXPECT_EQ(trayIcon.toolTip.toStdString(), c.toolTip.toStdString()) << c.what;

        const int before = toggles;
        // Disabled entries are pressed too: their number must not reach togglePower, so the count
        // stays where it was.
        chooseInMenu(power().number);
        EXPECT_EQ(toggles, before + (c.enabled ? 1 : 0)) << c.what;
    }
}

// The kill switch's block comes and goes while the status stays "DISCONNECTED" (turned on or
// off in the menu): the entry follows it at once.
TEST_F(TrayRemoteTest, TheKillSwitchsBlockAloneMovesTheEntry)
{
    values.status.set(status::kDisconnected);
    clock.advance(1s);
    // The clock stands still from here on, so the label has to change within the setter itself and
    // not with the delayed tool-tip.
    values.blockedUntilTunnel.set(true);
    EXPECT_EQ(power().label.toStdString(), "Отключить");
    values.blockedUntilTunnel.set(false);
    EXPECT_EQ(power().label.toStdString(), "Подключить");
}

TEST_F(TrayRemoteTest, AnEntryChosenFromAMenuThatWasOpenBeforeTheStatusMovedOnDoesNothing)
{
    // Remembers the number as an open menu would. Once the entry has changed its meaning the old
    // number must be dead, while the current one, used at the end, still works.
    const int connectNumber = power().number; // the menu shows "Подключить"
    values.status.set(status::kConnecting);
    values.status.set(status::kConnected);
    chooseInMenu(connectNumber);
    EXPECT_EQ(toggles, 0) << "the user read \"Подключить\": a disconnect would be the opposite";
    chooseInMenu(power().number);
    EXPECT_EQ(toggles, 1);
}

TEST_F(TrayRemoteTest, TheToolTipChangesAtMostOnceASecondAndOnlyWhenItsTextDoes)
{
    values.status.set(status::kConnected);
    // Lets the tool-tip for the new status out first, so that it is not counted among the calls
    // below.
    clock.advance(1s);
    const auto toolTipCalls = [this] { return log.filter("tray.toolTip ").size(); };
    log.clear();

    // The poll's speed every second, plus a burst in between: one call per second at most,
    // and the newest figures once the second is over.
    for (int tick = 1; tick <= 20; ++tick) {
        // Every tick gives a different text, so only the spacing can hold calls back. Twenty ticks
        // of 250 ms make five seconds, hence five calls at most; four are accepted because the
        // last one may still be waiting when the loop ends.
        values.speed.set(makeSpeed(tick * 1024, 0));
        clock.advance(250ms);
    }
    EXPECT_LE(toolTipCalls(), 5);
    EXPECT_GE(toolTipCalls(), 4);
    // The figure of tick 20 may have been held back; one more second must bring out that newest
    // text, not an older one.
    clock.advance(1s);
    EXPECT_TRUE(trayIcon.toolTip.endsWith("↓ 20\u00A0КБ/с   ↑ 0\u00A0Б/с")) << trayIcon.toolTip.toStdString();

    // The same figures again (a new list each time, as the poll makes them): no call.
    log.clear();
    for (int tick = 0; tick < 10; ++tick) {
        // A full second passes after each set, so the spacing cannot be what prevents a call here;
        // only the comparison of texts can.
        values.speed.set(makeSpeed(20 * 1024, 0));
        clock.advance(1s);
    }
    EXPECT_EQ(toolTipCalls(), 0);
}

TEST_F(TrayRemoteTest, AnIdleProgramIsNotWoken)
{
    log.clear();
    // Taken before the hour passes: an equal count afterwards shows that nothing was started
    // meanwhile, and the zero below that no timer was running to begin with.
    const auto timersBefore = clock.activeTimers();
    clock.advance(1h);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_EQ(clock.activeTimers(), timersBefore);
    EXPECT_EQ(timersBefore, 0u) << "no expiry: the notice has nothing to wait for either";
}

} // namespace
