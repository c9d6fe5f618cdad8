#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// A point in time on the local clock, with microseconds.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// A running periodic timer; destroying it cancels it.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
};

// Time as the application sees it. Production uses SystemClock; tests use a manual clock
// they advance, so that waits of seconds or hours run instantly and deterministically.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;
    // Calls tick every period, the first time one period after the call.
    virtual std::unique_ptr<PeriodicTimer> every(std::chrono::milliseconds period, std::function<void()> tick)
        = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<PeriodicTimer> every(
        std::chrono::milliseconds period, std::function<void()> tick) override;
};
