/*
 * Keeps sleeps and periodic ticks in one queue, ordered by due time and then by sequence number,
 * and runs them from advance(). A sleep queues its coroutine handle; a timer queues its id, while
 * its period and callback stay in m_timers. Destroying the object that every() returned removes
 * both, so the clock must outlive its timers.
 */
#include "manual_clock.h"

#include <QCoreApplication>

struct ManualClock::SleepAwaiter {
    ManualClock& clock;
    Instant due;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { clock.schedule(due, Entry { handle, 0 }); }
    void await_resume() const noexcept { }
};

class ManualTimer final : public PeriodicTimer {
public:
    ManualTimer(ManualClock& clock, std::uint64_t id)
        : m_clock(clock)
        , m_id(id)
    {
    }
    ~ManualTimer() override { m_clock.cancelTimer(m_id); }

private:
    ManualClock& m_clock;
    std::uint64_t m_id;
};

ManualClock::ManualClock(Instant start)
    : m_now(start)
{
}

ManualClock::~ManualClock() = default;

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration)
{
    co_await SleepAwaiter { *this, m_now + duration };
}

std::unique_ptr<PeriodicTimer> ManualClock::every(
    std::chrono::milliseconds period, std::function<void()> tick)
{
    // Timers and queue entries share this counter. It is raised before use, so no timer gets id 0,
    // the value a sleep carries.
    const std::uint64_t id = ++m_sequence;
    m_timers.emplace(id, std::make_pair(period, std::move(tick)));
    schedule(m_now + period, Entry { {}, id });
    return std::make_unique<ManualTimer>(*this, id);
}

void ManualClock::schedule(Instant due, Entry entry)
{
    m_queue.emplace(Key { due, ++m_sequence }, entry);
}

void ManualClock::cancelTimer(std::uint64_t timerId)
{
    m_timers.erase(timerId);
    std::erase_if(m_queue, [timerId](const auto& item) { return item.second.timerId == timerId; });
}

void ManualClock::advance(std::chrono::microseconds by)
{
    const Instant target = m_now + by;
    // Work already posted runs at the old time, so a sleep it starts can still fall due within
    // this advance.
    QCoreApplication::processEvents();
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        // Taken out before it runs, because the sleeper or tick may add or cancel entries.
        const auto node = m_queue.extract(m_queue.begin());
        m_now = node.key().first;
        const Entry entry = node.mapped();
        if (entry.sleeper) {
            entry.sleeper.resume();
        } else if (const auto timer = m_timers.find(entry.timerId); timer != m_timers.end()) {
            // Queued before the tick, so that a tick destroying its own timer removes this entry
            // too.
            schedule(m_now + timer->second.first, entry);
            auto tick = timer->second.second; // the tick may cancel its own timer
            tick();
        }
        QCoreApplication::processEvents();
    }
    m_now = target;
}

std::size_t ManualClock::pendingSleepers() const
{
    return std::count_if(
        m_queue.begin(), m_queue.end(), [](const auto& item) { return bool(item.second.sleeper); });
}

std::size_t ManualClock::activeTimers() const
{
    return m_timers.size();
}
