#pragma once

#include "core/channel_registry.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "model/connection_values.h"
#include "model/link_delivery.h"
#include "service/support_logs.h"
#include "ui/home_controller.h"
#include "ui/oem_helper.h"
#include "ui/toaster.h"
#include "ui_fakes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A home controller over fakes that wait on a manual clock. Every toast shown is recorded.
class HomeFixture : public ::testing::Test {
protected:
    HomeFixture()
    {
        QObject::connect(&toaster, &Toaster::changed, [this] {
            if (toaster.visible())
                toasts.append(toaster.text());
        });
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
    LinkDelivery links;
    FakeSubscriptions subscriptions { clock };
    FakeVpn vpn { clock, connection };
    FakeSheets sheets;
    FakeDesktop desktop;
    ChannelRegistry channels;
    OemHelper oem { channels };
    Toaster toaster { clock };
    QStringList toasts;
    // The engine's folder and the user's downloads, both real and empty at the start.
    QTemporaryDir dataDir;
    QTemporaryDir downloads;
    SupportLogs supportLogs { SupportLogsDeps { .dataDir = dataDir.path(),
        .outputDir = downloads.path(),
        .preferences = preferences,
        .clock = clock,
        .version = QStringLiteral("1.2.3"),
        .system = QStringLiteral("Test OS 7") } };
    FakeSignInStart signIn { clock };
    HomeController controller { HomeServices { subscriptions, vpn, connection, preferences, links, sheets,
        desktop, oem, clock, toaster, supportLogs, signIn } };
};
