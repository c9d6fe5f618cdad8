#pragma once

#include "core/clock.h"

#include <coroutine>
#include <cstdint>
#include <map>
#include <utility>

// A clock that only moves when the test says so. Sleepers and periodic timers fire in time
// order (ties in the order they were set up) while advance() walks through the interval.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Instant start = Instant(std::chrono::seconds(1'700'000'000)));
    ~ManualClock() override;

    Instant now() const override { return m_now; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<PeriodicTimer> every(
        std::chrono::milliseconds period, std::function<void()> tick) override;

    // Moves time forward, firing everything due on the way, each at its own instant.
    void advance(std::chrono::microseconds by);
    void setNow(Instant t) { m_now = t; }

    std::size_t pendingSleepers() const;
    std::size_t activeTimers() const;

private:
    friend class ManualTimer;
    struct SleepAwaiter;
    struct Entry {
        std::coroutine_handle<> sleeper; // set for a sleep
        std::uint64_t timerId = 0; // set for a periodic timer
    };
    using Key = std::pair<Instant, std::uint64_t>; // due time, sequence

    void schedule(Instant due, Entry entry);
    void cancelTimer(std::uint64_t timerId);

    Instant m_now;
    std::uint64_t m_sequence = 0;
    std::multimap<Key, Entry> m_queue;
    std::map<std::uint64_t, std::pair<std::chrono::milliseconds, std::function<void()>>> m_timers;
};
