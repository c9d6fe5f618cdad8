/*
 * Derives time from one start instant plus the multiplied elapsed time, and hands the shortened
 * waits to Qt timers, which need a running event loop.
 */
#include "scaled_clock.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace {

class ScaledTimer final : public PeriodicTimer {
public:
    ScaledTimer(std::chrono::milliseconds period, std::function<void()> tick)
    {
        // One millisecond of timer error counts as m_factor milliseconds on this clock.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(period);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

ScaledClock::ScaledClock(int factor)
    : m_factor(factor)
    , m_start(SystemClock().now())
{
    m_elapsed.start();
}

Instant ScaledClock::now() const
{
    return m_start
        + std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::nanoseconds(m_elapsed.nsecsElapsed() * m_factor));
}

QCoro::Task<> ScaledClock::sleep(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(scaled(duration));
}

std::unique_ptr<PeriodicTimer> ScaledClock::every(
    std::chrono::milliseconds period, std::function<void()> tick)
{
    return std::make_unique<ScaledTimer>(scaled(period), std::move(tick));
}

std::chrono::milliseconds ScaledClock::scaled(std::chrono::milliseconds duration) const
{
    // The division drops fractions: with factor 50, 1000 ms becomes 20 ms, but 30 ms would become
    // 0, so it is raised to 1.
    return std::max(std::chrono::milliseconds(1), duration / m_factor);
}
