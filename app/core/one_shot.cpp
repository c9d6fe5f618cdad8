#include "core/one_shot.h"

struct OneShot::Awaiter {
    OneShot& shot;
    bool await_ready() const noexcept { return shot.m_set; }
    void await_suspend(std::coroutine_handle<> handle) { shot.m_waiters.push_back(handle); }
    void await_resume() const noexcept { }
};

void OneShot::set()
{
    if (m_set)
        return;
    // Raised before anything resumes, so a waiter that waits again continues at once.
    m_set = true;
    // Snapshots: a resumed waiter may wait on this flag again or drop the last reference to
    // a forward target.
    const auto forwards = std::move(m_forwards);
    const auto waiters = std::move(m_waiters);
    for (const auto& forward : forwards) {
        if (const auto target = forward.lock())
            target->set();
    }
    for (const auto handle : waiters)
        handle.resume();
}

// The by-value pointer keeps the flag alive while suspended, since Awaiter holds only a reference.
QCoro::Task<> OneShot::wait(std::shared_ptr<OneShot> shot)
{
    co_await Awaiter { *shot };
}

QCoro::Task<bool> OneShot::waitFor(
    std::shared_ptr<OneShot> shot, Clock& clock, std::chrono::milliseconds limit)
{
    if (shot->isSet())
        co_return true;
    const auto either = create();
    shot->forwardTo(either);
    auto timer = clock.every(limit, [weak = std::weak_ptr<OneShot>(either)] {
        if (const auto target = weak.lock())
            target->set();
    });
    co_await Awaiter { *either };
    timer.reset();
    // Asks the original flag, because the combined one is raised on a time-out too.
    co_return shot->isSet();
}

std::shared_ptr<OneShot> OneShot::anyOf(
    const std::shared_ptr<OneShot>& first, const std::shared_ptr<OneShot>& second)
{
    auto either = create();
    if (first->isSet() || second->isSet()) {
        either->set();
        return either;
    }
    first->forwardTo(either);
    second->forwardTo(either);
    return either;
}
