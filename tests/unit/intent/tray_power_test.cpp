// The tray's power entry through the real home controller, service, engine and poll on the
// manual clock: it does what the power button would do in each state, and shares the power
// button's guard against a second press while one runs.
#include "user_world.h"

#include "startup/tray_remote.h"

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

} // namespace
