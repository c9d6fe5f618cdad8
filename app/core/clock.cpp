#include "core/clock.h"

#include <QCoroTimer>
#include <QTimer>

namespace {

class QtPeriodicTimer final : public PeriodicTimer {
public:
    QtPeriodicTimer(std::chrono::milliseconds period, std::function<void()> tick)
        : m_timer(new QTimer)
    {
        // Coarse timers may fire up to 5 % early; the engine's waits and limits are minimums.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(period);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(tick));
        m_timer->start();
    }
    // A timer is often cancelled from inside its own tick (a waiter that resumes there, a
    // poll that stops the core): the QTimer is still emitting then, so it goes later.
    ~QtPeriodicTimer() override
    {
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

} // namespace

Instant SystemClock::now() const
{
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds duration)
{
    // A wait the engine names is a minimum: a precise timer, and should it still wake a
    // little early, the rest is waited for as well.
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            co_return;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(left);
        co_await qCoro(timer).waitForTimeout();
    }
}

std::unique_ptr<PeriodicTimer> SystemClock::every(
    std::chrono::milliseconds period, std::function<void()> tick)
{
    return std::make_unique<QtPeriodicTimer>(period, std::move(tick));
}
