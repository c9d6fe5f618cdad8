#pragma once

#include "core/channel_registry.h"
#include "model/link_delivery.h"
#include "ui/home_controller.h"
#include "ui/oem_helper.h"
#include "ui/toaster.h"
#include "ui_fakes.h"

#include <QStringList>

// The home screen's neighbours a test leaves alone (link delivery, the sheets, the desktop,
// the phone helper) and its toaster, with every toast shown recorded in order.
struct HomeNeighbours {
    // The clock is only remembered here: it may be a member of a class built after this.
    explicit HomeNeighbours(Clock& clock)
        : toaster(clock)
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
        return HomeServices { subscriptions, vpn, connection, preferences, links, sheets, desktop, oem, clock,
            toaster };
    }

    LinkDelivery links;
    FakeSheets sheets;
    FakeDesktop desktop;
    ChannelRegistry channels;
    OemHelper oem { channels };
    Toaster toaster;
    QStringList toasts;
};
