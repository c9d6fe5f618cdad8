/*
 * Counts wedged statistics events in a row and decides, when the run is full, whether to start a
 * fix. One event that is not wedged puts the count back to zero.
 */
#include "service/wedge_watchdog.h"

#include "model/connection_values.h"

WedgeWatchdog::WedgeWatchdog(const Clock& clock, const Observable<QString>& status,
    std::function<QString()> serviceSource, std::function<void()> startFix)
    : m_clock(clock)
    , m_status(status)
    , m_serviceSource(std::move(serviceSource))
    , m_startFix(std::move(startFix))
{
}

void WedgeWatchdog::watch(qint64 down, qint64 up)
{
    const bool wedged = m_status.value() == status::kConnected && up > 0 && down <= 0;
    if (!wedged) {
        m_wedgeTicks = 0;
        return;
    }
    if (++m_wedgeTicks < kWedgedEvents)
        return;
    m_wedgeTicks = 0;
    const Instant now = m_clock.now();
    // With a fix at 0 s and a full run every 30 s, those at 30, 60 and 90 s are dropped; the one
    // at 120 s passes, since 120 is not below 120.
    if (m_lastWedgeFixAt && now - *m_lastWedgeFixAt < kFixSpacing)
        return;
    // Recorded even when nothing fires, so a later connect waits out the spacing too.
    m_lastWedgeFixAt = now;
    if (m_serviceSource().isEmpty())
        return;
    m_startFix();
}
