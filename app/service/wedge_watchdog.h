#pragma once

#include "core/clock.h"
#include "core/observable.h"

#include <QString>

#include <functional>
#include <optional>

// Spots a tunnel that sends but never receives: 20 statistics events in a row, while
// connected, with upload above 0 and download at 0 or below (about 30 s at the bridge's
// 1.5 s interval). It then asks for a fix, at most once per 120 s, and only once the
// service has connected at least once.
class WedgeWatchdog {
public:
    static constexpr int kWedgedEvents = 20;
    static constexpr std::chrono::seconds kFixSpacing { 120 };

    WedgeWatchdog(const Clock& clock, const Observable<QString>& status,
        std::function<QString()> serviceSource, std::function<void()> startFix);

    // Called once per statistics event with its rates.
    void watch(qint64 down, qint64 up);

    int wedgeTicks() const { return m_wedgeTicks; }
    std::optional<Instant> lastWedgeFixAt() const { return m_lastWedgeFixAt; }

private:
    const Clock& m_clock;
    const Observable<QString>& m_status;
    std::function<QString()> m_serviceSource;
    std::function<void()> m_startFix;
    int m_wedgeTicks = 0;
    std::optional<Instant> m_lastWedgeFixAt;
};
