#pragma once

#include "core/channel_registry.h"
#include "model/link_delivery.h"
#include "service/support_logs.h"
#include "ui/home_controller.h"
#include "ui/oem_helper.h"
#include "ui/toaster.h"
#include "ui_fakes.h"

#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// The home screen's neighbours a test leaves alone (link delivery, the sheets, the desktop,
// the phone helper, the sign-in start, the support logs over real empty folders) and its
// toaster, with every toast shown recorded in order.
struct HomeNeighbours {
    // The clock is only remembered here: it may be a member of a class built after this.
    explicit HomeNeighbours(Clock& clock)
        : signIn(clock)
        , toaster(clock)
    {
        QObject::connect(&toaster, &Toaster::changed, [this] {
            if (toaster.visible())
                toasts.append(toaster.text());
        });
    }
    HomeNeighbours(const HomeNeighbours&) = delete;
    HomeNeighbours& operator=(const HomeNeighbours&) = delete;

    HomeServices services(SubscriptionAccess& subscriptions, VpnControl& vpn, ConnectionValues& connection,
        Preferences& preferences, Clock& clock)
    {
        if (!supportLogs)
            supportLogs.emplace(SupportLogsDeps { .dataDir = engineDir.path(),
                .outputDir = downloads.path(),
                .preferences = preferences,
                .clock = clock,
                .version = QStringLiteral("1.2.3"),
                .system = QStringLiteral("Test OS 7") });
        return HomeServices { subscriptions, vpn, connection, preferences, links, sheets, desktop, oem, clock,
            toaster, *supportLogs, signIn };
    }

    LinkDelivery links;
    FakeSheets sheets;
    FakeDesktop desktop;
    FakeSignInStart signIn;
    // The engine's folder and the user's downloads.
    QTemporaryDir engineDir;
    QTemporaryDir downloads;
    std::optional<SupportLogs> supportLogs;
    ChannelRegistry channels;
    OemHelper oem { channels };
    Toaster toaster;
    QStringList toasts;
};
