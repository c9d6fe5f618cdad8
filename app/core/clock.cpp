#include "core/clock.h"

#include <QCoroTimer>
#include <QTimer>

namespace {

class QtPeriodicTimer final : public PeriodicTimer {
public:
    QtPeriodicTimer(std::chrono::milliseconds period, std::function<void()> tick)
        : m_timer(new QTimer)
    {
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
    co_await QCoro::sleepFor(duration);
}

std::unique_ptr<PeriodicTimer> SystemClock::every(
    std::chrono::milliseconds period, std::function<void()> tick)
{
    return std::make_unique<QtPeriodicTimer>(period, std::move(tick));
}
