// The tray's power entry through the real home controller, service, engine and poll on the
// manual clock: it does what the power button would do in each state, and shares the power
// button's guard against a second press while one runs.
#include "user_world.h"

#include "startup/toasts_out_of_sight.h"
#include "startup/tray_remote.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace {

class TrayPower : public ::testing::Test {
protected:
    // As start-up wires it: the controller's guard greys the entry out.
    TrayPower()
        : m_busy(QObject::connect(world.controller.get(), &HomeController::busyChanged,
            [this] { remote.setToggling(world.controller->busy()); }))
    {
    }
    ~TrayPower() override { QObject::disconnect(m_busy); }

    TrayMenuEntry powerEntry() const { return world.trayIcon.menu.value(0); }
    // The user opens the tray menu and chooses its first entry.
    QString pressTrayPower()
    {
        const TrayMenuEntry entry = powerEntry();
        world.trayIcon.listener.menuItemChosen(entry.number);
        return entry.label;
    }

    UserWorld world;
    TrayRemote remote { TrayRemote::Parts {
        .tray = *world.tray,
        .connection = world.values,
        .subscriptions = world.subscriptions,
        .preferences = world.preferences,
        .clock = world.clock,
    } };
    QMetaObject::Connection m_busy;
};

TEST_F(TrayPower, TheEntryConnectsAndDisconnectsAsItsTextSaysAndWaitsWhileItsConnectRuns)
{
    world.makeHealthy();
    EXPECT_EQ(pressTrayPower(), "Подключить");
    EXPECT_EQ(world.status(), status::kConnecting);
    // The connect runs under the power button's guard, which would turn a press away.
    EXPECT_EQ(powerEntry().label, "Подключение…");
    EXPECT_FALSE(powerEntry().enabled);

    ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kConnected; }, 30s));
    EXPECT_EQ(world.liveCores(), 1);
    EXPECT_EQ(powerEntry().label, "Отключить");
    EXPECT_TRUE(powerEntry().enabled);

    EXPECT_EQ(pressTrayPower(), "Отключить");
    ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kDisconnected; }, 10s));
    EXPECT_TRUE(world.advanceUntil([&] { return world.liveCores() == 0; }, 10s));
    EXPECT_EQ(world.proxyEnable(), "0");
    EXPECT_TRUE(world.advanceUntil([&] { return powerEntry().enabled; }, 10s));
    EXPECT_EQ(powerEntry().label, "Подключить");
}

TEST_F(TrayPower, WhileTheProgramReconnectsByItselfTheEntryCancelsIt)
{
    world.makeHealthy();
    pressTrayPower();
    ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kConnected; }, 30s));

    // The tunnel dies: two dead probes put the status back to connecting, the heal follows.
    world.probe.alive = false;
    ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kConnecting; }, 30s));
    EXPECT_EQ(powerEntry().label, "Отменить подключение");
    ASSERT_TRUE(powerEntry().enabled);
    pressTrayPower();
    ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kDisconnected; }, 10s));
    EXPECT_TRUE(world.advanceUntil([&] { return world.liveCores() == 0; }, 10s));
    world.clock.advance(5min);
    EXPECT_EQ(world.status(), status::kDisconnected) << "the user's off holds: no heal brings it back";
    EXPECT_EQ(world.liveCores(), 0);
}

TEST_F(TrayPower, APressWhileThePowerButtonsToggleRunsIsTurnedAwayLikeASecondTap)
{
    world.makeHealthy();
    const TrayMenuEntry before = powerEntry(); // "Подключить", as a menu opened now shows it
    world.pressPower(); // the connect runs until the core proves ready
    ASSERT_EQ(world.status(), status::kConnecting);
    world.trayIcon.listener.menuItemChosen(before.number);
    pressTrayPower();
    ASSERT_TRUE(world.advanceUntil([&] { return world.status() == status::kConnected; }, 30s));
    EXPECT_EQ(world.liveCores(), 1) << "both presses were turned away: the tunnel stays up";
}

// A connect chosen from the tray while the window is away says its outcome beside the tray
// icon, where the user is looking; a window in sight keeps its toasts to itself.
TEST_F(TrayPower, WhatAConnectSaysReachesTheTrayWhileTheWindowIsOutOfSight)
{
    QWindow window; // never shown: hidden to the tray, as a start at sign-in leaves it
    passToastsOutOfSight(world.neighbours.toaster, window, *world.tray);
    world.makeHealthy();
    world.badStarts = 1000; // no core stays up: the connect ends with a message

    const auto pressAndWaitForAToast = [&] {
        const qsizetype before = world.neighbours.toasts.size();
        pressTrayPower();
        return world.advanceUntil([&] { return world.neighbours.toasts.size() > before; }, 60s)
            && world.advanceUntil([&] { return !world.controller->busy(); }, 60s);
    };
    ASSERT_TRUE(pressAndWaitForAToast());
    EXPECT_EQ(world.trayIcon.messages, world.neighbours.toasts);

    window.showMinimized();
    ASSERT_TRUE(pressAndWaitForAToast());
    EXPECT_EQ(world.trayIcon.messages, world.neighbours.toasts) << "a minimised window is out of sight too";

    window.showNormal();
    const qsizetype notices = world.trayIcon.messages.size();
    ASSERT_TRUE(pressAndWaitForAToast());
    EXPECT_EQ(world.trayIcon.messages.size(), notices) << "the window in sight shows its own toast";
}

} // namespace
