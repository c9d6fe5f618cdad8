#pragma once

#include "core/clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Preferences;
class SubscriptionAccess;

// Tells the user through the tray, once a day at most, that the balance runs out within a few
// days, while the window (usually hidden) would only show it in red. When it last did is kept
// across starts, so that starting the program again does not repeat it. It sleeps until the
// next moment a notice could be due: nothing wakes the program in between.
class LowBalanceNotice {
public:
    // Shows the notice; false when it could not be shown (no tray), which is then not counted.
    using Notify = std::function<bool(const QString& title, const QString& text)>;
    struct Parts {
        SubscriptionAccess& subscriptions;
        Preferences& preferences;
        Clock& clock;
        Notify notify;
    };

    inline static const QString kPreferenceKey = QStringLiteral("tarn_low_balance_noticed");
    static constexpr std::chrono::hours kSpacing { 24 };

    explicit LowBalanceNotice(Parts parts);
    ~LowBalanceNotice();

    // Looks at the subscription as it is now: at the start and after every change of it.
    void check();

private:
    std::optional<Instant> lastNotice() const;
    void remember(Instant at);
    void wakeAt(Instant at);

    Parts m_parts;
    std::optional<Instant> m_shownAt; // by this run
    std::unique_ptr<PeriodicTimer> m_wake;
    std::function<void()> m_unwatch;
};
