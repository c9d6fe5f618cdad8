#pragma once

#include "core/clock.h"
#include "startup/low_balance_notice.h"
#include "startup/tray_face.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DesktopTray;
class Preferences;
class SubscriptionAccess;
struct ConnectionValues;

// The tray as a remote control: it keeps the icon, its tool-tip and the power entry in step
// with the connection and the chosen server, and gives the low-balance notice. The icon and
// the entry follow at once; the tool-tip, which the speed changes every second, at most once a
// second and only when its text changed. It listens and never polls: a program that sits idle
// is not woken by it.
class TrayRemote {
public:
    struct Parts {
        DesktopTray& tray;
        ConnectionValues& connection;
        SubscriptionAccess& subscriptions;
        Preferences& preferences;
        Clock& clock;
    };

    static constexpr std::chrono::seconds kToolTipSpacing { 1 };

    explicit TrayRemote(Parts parts);
    ~TrayRemote();

    // Whether the power button's toggle runs now (the home controller's busy flag).
    void setToggling(bool toggling);
    TrayRemote(const TrayRemote&) = delete;
    TrayRemote& operator=(const TrayRemote&) = delete;

private:
    TrayFacts facts() const;
    void update();

    Parts m_parts;
    bool m_toggling = false;
    QString m_shownToolTip;
    std::optional<Instant> m_toolTipShownAt;
    std::unique_ptr<PeriodicTimer> m_toolTipLater;
    std::vector<std::function<void()>> m_unlisten;
    // Last: it may notify while it is made, through the tray set up above.
    LowBalanceNotice m_notice;
};
