#pragma once

#include "home_neighbours.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "model/connection_values.h"
#include "ui/home_controller.h"

#include <gtest/gtest.h>

// A home controller over fakes that wait on a manual clock. Every toast shown is recorded.
class HomeFixture : public ::testing::Test, protected HomeNeighbours {
protected:
    HomeFixture()
        : HomeNeighbours(clock)
    {
    }

    void TearDown() override
    {
        // Let every started action and toast run out, so no coroutine is left suspended.
        controller.dispose();
        clock.advance(std::chrono::minutes(5));
    }

    void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }
    void connectNow() { connection.status.set(status::kConnected); }

    ManualClock clock;
    ConnectionValues connection;
    MemoryPreferences preferences;
    FakeSubscriptions subscriptions { clock };
    FakeVpn vpn { clock, connection };
    HomeController controller { services(subscriptions, vpn, connection, preferences, clock) };
};
