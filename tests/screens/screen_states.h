#pragma once

#include "manual_clock.h"
#include "memory_preferences.h"
#include "model/connection_values.h"
#include "model/link_delivery.h"
#include "service/support_logs.h"
#include "ui/home_ui.h"
#include "ui_fakes.h"

#include <QString>

#include <functional>
#include <vector>

// The home screen over fakes, and the named states it can be put in for a picture.
class ScreenStates {
public:
    ScreenStates();
    ~ScreenStates();

    struct State {
        QString name;
        std::function<void()> enter; // puts the screen into the state
        std::function<void()> leave; // undoes what must not leak into the next one
    };
    const std::vector<State>& states() const { return m_states; }

    HomeUi& ui() { return m_ui; }
    ManualClock& clock() { return m_clock; }
    FakeSubscriptions& subscriptions() { return m_subscriptions; }
    FakeVpn& vpn() { return m_vpn; }
    FakeDesktop& desktop() { return m_desktop; }
    ConnectionValues& connection() { return m_connection; }
    // A subscription as the states use it, with its expiry that many hours ahead.
    TarnSubscription subscription(std::optional<qint64> hoursLeft, const QString& announce = {}) const;
    Latencies latencies(bool live, std::chrono::minutes age) const;
    // Lets every started fake operation finish.
    void settle();

private:
    void reset(std::optional<TarnSubscription> subscription, const QString& status);

    ManualClock m_clock;
    ConnectionValues m_connection;
    MemoryPreferences m_preferences;
    LinkDelivery m_links;
    ChannelRegistry m_channels;
    FakeSubscriptions m_subscriptions { m_clock };
    FakeVpn m_vpn { m_clock, m_connection };
    FakeDesktop m_desktop;
    FakeSignInStart m_signIn { m_clock };
    // Never asked to write: no state of the screen saves logs.
    SupportLogs m_supportLogs { SupportLogsDeps { .preferences = m_preferences, .clock = m_clock } };
    HomeUi m_ui;
    std::vector<State> m_states;
};
