#pragma once

#include "core/channel_registry.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "service/connection_values.h"
#include "startup/link_delivery.h"
#include "subscriptions/sub_store.h"

#include <memory>

// The composition root: the one instance per process of each long-lived piece, with its
// collaborators passed in. Tests build their own pieces with fakes instead.
struct AppContext {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<HttpClient> http;
    // Named channels to native code; the desktop host attaches no handler to any of them.
    ChannelRegistry channels;
    ConnectionValues connection;
    LinkDelivery links;
    // Declared after its collaborators, so it goes first when the context is destroyed.
    std::unique_ptr<SubStore> subStore;

    // The production wiring: system clock, system preferences store, Qt network stack, and
    // the pieces built over them.
    static std::unique_ptr<AppContext> createDefault();
};
