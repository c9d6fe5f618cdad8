/*
 * Drives DesktopTray through the fake window and tray services and a manual clock. A test
 * typically builds the tray with makeTray(), calls init(), and then plays the desktop by invoking
 * the listeners that the tray registered with the fakes. The tray's reactions land in the shared
 * log, which is cleared between stages so that a comparison covers only the latest action. The
 * cases run from start-up through clicks and closing to quitting, with and without a working tray
 * icon.
 */
#include "desktop_fakes.h"
#include "manual_clock.h"
#include "task_probe.h"

#include "startup/desktop_tray.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class DesktopTrayTest : public ::testing::Test {
protected:
    // Replaces the fixture's tray, so a reference from an earlier call dangles afterwards. Without
    // an argument the disconnect only logs its line and finishes at once, which lets a quit run to
    // its end without the clock moving.
    DesktopTray& makeTray(std::function<QCoro::Task<>()> disconnect = {})
    {
        if (!disconnect) {
            disconnect = [this]() -> QCoro::Task<> {
                log << "vpn.disconnect";
                co_return;
            };
        }
        tray = std::make_unique<DesktopTray>(DesktopTray::Parts {
            .window = window,
            .tray = trayIcon,
            .clock = clock,
            .killOtherInstances = []() -> QCoro::Task<> { co_return; },
            .disconnectVpn = std::move(disconnect),
            .trayIconPath = "/opt/tarn/data/tarn_assets/assets/tray.ico",
        });
        return *tray;
    }

    // Looks the key up in the tray's own menu and returns the first match. Both separators have an
    // empty key, so entry("") gives the upper one; an unknown key gives a default-built entry.
    TrayMenuEntry entry(const QString& key) const
    {
        for (const auto& e : tray->menu()) {
            if (e.key == key)
                return e;
        }
        return {};
    }

    // Declared before the fakes, which keep a reference to it. The tray comes last and is
    // therefore destroyed first, while the services and the clock it was given still exist.
    QStringList log;
    FakeWindowService window { log };
    FakeTrayIconService trayIcon { log };
    ManualClock clock;
    std::unique_ptr<DesktopTray> tray;
};

TEST_F(DesktopTrayTest, InitSetsPreventCloseThenIconToolTipAndTheMenuWithThePowerEntryFirst)
{
    makeTray().init();

    EXPECT_EQ(log,
        (QStringList { "window.preventClose=1", "tray.icon /opt/tarn/data/tarn_assets/assets/tray.ico off",
            "tray.toolTip TARN VPN", "tray.menu 6" }));
    const auto& menu = trayIcon.menu;
    ASSERT_EQ(menu.size(), 6);
    QStringList keys;
    for (const auto& e : menu)
        keys << e.key;
    EXPECT_EQ(keys, (QStringList { "toggle", "", "show", "hide", "", "quit" }));
    // Nothing is known of the connection until the remote control takes over.
    EXPECT_EQ(menu[0].label, "Подключить");
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[2].label, "Открыть TARN\u00A0VPN");
    EXPECT_EQ(menu[3].label, "Свернуть в\u00A0трей");
    EXPECT_EQ(menu[5].label, "Выйти (VPN выключится)");
    // The two empty keys in the list above are these separators.
    for (int separator : { 1, 4 }) {
        EXPECT_EQ(menu[separator].kind, TrayMenuEntry::Kind::Separator);
        EXPECT_FALSE(menu[separator].enabled);
    }
    EXPECT_TRUE(menu[2].enabled && menu[3].enabled && menu[5].enabled);

    // A choice comes back from the tray as a bare number, so two entries sharing one could not be
    // told apart.
    QList<int> numbers;
    for (const auto& e : menu) {
        EXPECT_FALSE(numbers.contains(e.number)) << "menu numbers must be unique";
        numbers << e.number;
    }
}

TEST_F(DesktopTrayTest, ATrayFailureStopsTheRemainingTraySteps)
{
    struct Case {
        QString failOn;
        QStringList expected;
    };
    // The failing call is itself logged, so it ends the expected list. With "tray.toolTip" the
    // icon has already been set, and only the menu line is absent.
    const Case cases[] = {
        { "tray.icon", { "window.preventClose=1", "tray.icon /x.ico off" } },
        { "tray.toolTip", { "window.preventClose=1", "tray.icon /x.ico off", "tray.toolTip TARN VPN" } },
    };
    for (const auto& c : cases) {
        log.clear();
        trayIcon.failOn = c.failOn;
        DesktopTray t({ .window = window, .tray = trayIcon, .clock = clock, .trayIconPath = "/x.ico" });
        // The TrayError thrown by the fake has to be caught inside init(), or start-up would end
        // on a desktop without a tray.
        EXPECT_NO_THROW(t.init());
        EXPECT_EQ(log, c.expected) << c.failOn.toStdString();
        EXPECT_TRUE(window.preventClose) << "closing must still only hide";
    }
}

TEST_F(DesktopTrayTest, QuitDisconnectsBeforeTheIconAndTheWindowGoEvenWhenDisconnectFails)
{
    const std::function<QCoro::Task<>()> disconnects[] = {
        [this]() -> QCoro::Task<> {
            log << "vpn.disconnect";
            co_return;
        },
        [this]() -> QCoro::Task<> {
            log << "vpn.disconnect";
            // The co_return after the throw is never reached, but it makes the lambda a coroutine:
            // the exception is then kept in the task and surfaces where that is awaited, not at
            // the call.
            throw std::runtime_error("core would not stop");
            co_return;
        },
    };
    for (const auto& disconnect : disconnects) {
        log.clear();
        makeTray(disconnect).init();
        // Drops the lines from init(), leaving only those of the quit.
        log.clear();
        trayIcon.listener.menuItemChosen(entry("quit").number);
        EXPECT_EQ(log,
            (QStringList { "vpn.disconnect", "tray.remove", "window.preventClose=0", "window.destroy" }));
    }
}

TEST_F(DesktopTrayTest, QuitWaitsForTheDisconnectToFinish)
{
    // The lambda's captured this is read again after the sleep, so the function object has to
    // outlive the suspended coroutine.
    makeTray([this]() -> QCoro::Task<> {
        co_await clock.sleep(std::chrono::seconds(3));
        log << "vpn.disconnected";
    }).init();
    log.clear();

    trayIcon.listener.menuItemChosen(entry("quit").number);
    // The quit is suspended in the sleep: neither the icon nor the window has been touched yet.
    EXPECT_TRUE(log.isEmpty());
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(
        log, (QStringList { "vpn.disconnected", "tray.remove", "window.preventClose=0", "window.destroy" }));
}

TEST_F(DesktopTrayTest, MenuEntriesAndClicksReachTheWindow)
{
    makeTray().init();
    struct Case {
        std::function<void()> act;
        QStringList expected;
        const char* what;
    };
    // An empty expected list means the action must not reach either service. Left click, "show"
    // and a clicked notice all show the window first and then focus it.
    const Case cases[] = {
        { [&] { trayIcon.listener.menuItemChosen(entry("show").number); }, { "window.show", "window.focus" },
            "show" },
        { [&] { trayIcon.listener.menuItemChosen(entry("hide").number); }, { "window.hide" }, "hide" },
        { [&] { trayIcon.listener.menuItemChosen(entry("").number); }, {}, "separator" },
        { [&] { trayIcon.listener.menuItemChosen(9999); }, {}, "unknown number" },
        { [&] { trayIcon.listener.clicked(TrayIconService::Click::Left); }, { "window.show", "window.focus" },
            "left" },
        { [&] { trayIcon.listener.clicked(TrayIconService::Click::Right); }, { "tray.popUp" }, "right" },
        { [&] { trayIcon.listener.messageClicked(); }, { "window.show", "window.focus" }, "a notice" },
    };
    for (const auto& c : cases) {
        log.clear();
        c.act();
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST_F(DesktopTrayTest, ClosingTheWindowOnlyHidesItWhilePreventCloseIsSet)
{
    makeTray().init();
    log.clear();
    window.requestClose();
    EXPECT_EQ(log, QStringList { "window.hide" });

    // Set on the field rather than through setPreventClose(), so no line is logged.
    window.preventClose = false;
    log.clear();
    window.requestClose();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DesktopTrayTest, WithoutATrayClosingMinimisesAndTheWindowQuitsAsTheTrayWould)
{
    // Stays set for the whole test. It does not hinder the quit, since "tray.remove" does not
    // start with "tray.icon".
    trayIcon.failOn = "tray.icon"; // no notification area on this desktop
    makeTray().init();
    EXPECT_TRUE(tray->offersQuit());
    log.clear();
    window.requestClose();
    EXPECT_EQ(log, QStringList { "window.minimize" });

    log.clear();
    // The default disconnect never suspends, so the task is finished without advancing the clock.
    TaskProbe<> quit(tray->quit());
    ASSERT_TRUE(quit.done());
    EXPECT_EQ(
        log, (QStringList { "vpn.disconnect", "tray.remove", "window.preventClose=0", "window.destroy" }));
}

TEST_F(DesktopTrayTest, ATrayThatComesUpLaterBringsBackTheIconAndHidingOnClose)
{
    trayIcon.failOn = "tray.icon";
    makeTray().init();
    // From here the icon can be set, so the next notice succeeds where init() failed.
    trayIcon.failOn.clear();
    log.clear();
    trayIcon.listener.trayAppeared();
    // Only the tray steps are repeated; preventClose was set by init() and is not set again.
    EXPECT_EQ(log,
        (QStringList { "tray.icon /opt/tarn/data/tarn_assets/assets/tray.ico off", "tray.toolTip TARN VPN",
            "tray.menu 6" }));
    EXPECT_FALSE(tray->offersQuit());
    log.clear();
    window.requestClose();
    EXPECT_EQ(log, QStringList { "window.hide" });

    // Once shown, a second notice changes nothing.
    log.clear();
    trayIcon.listener.trayAppeared();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DesktopTrayTest, ATrayComingUpOnceTheQuitHasEndedGetsNoIcon)
{
    trayIcon.failOn = "tray.icon";
    makeTray([this]() -> QCoro::Task<> {
        co_await clock.sleep(std::chrono::seconds(3));
        log << "vpn.disconnected";
    }).init();
    // The icon could be set from now on. As the fake logs even failing calls, the empty log at the
    // end shows that no attempt was made.
    trayIcon.failOn.clear();
    TaskProbe<> quit(tray->quit());
    // Ends the three-second disconnect, letting the quit run through before the tray appears.
    clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(quit.done());
    log.clear();
    trayIcon.listener.trayAppeared();
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
