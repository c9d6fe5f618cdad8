#pragma once

#include "core/clock.h"

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

// A flag that is raised once and that coroutines can wait for (a process's end, a time-out).
// Waiters resume inside set(), so whoever raises it must not touch itself afterwards if the
// waiter may destroy it; the process runner and the clocks are written with that in mind.
class OneShot {
public:
    static std::shared_ptr<OneShot> create() { return std::make_shared<OneShot>(); }

    bool isSet() const { return m_set; }
    void set();

    // Completes once the flag is raised; at once when it already is.
    static QCoro::Task<> wait(std::shared_ptr<OneShot> shot);
    // Completes with true once the flag is raised, or with false when `limit` passes first on
    // `clock`. The clock's timer is cancelled either way, so nothing lingers.
    static QCoro::Task<bool> waitFor(
        std::shared_ptr<OneShot> shot, Clock& clock, std::chrono::milliseconds limit);
    // A flag raised as soon as either of the two is; the caller keeps it alive while it waits.
    static std::shared_ptr<OneShot> anyOf(
        const std::shared_ptr<OneShot>& first, const std::shared_ptr<OneShot>& second);

private:
    struct Awaiter;
    void forwardTo(const std::shared_ptr<OneShot>& other) { m_forwards.push_back(other); }

    bool m_set = false;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::vector<std::weak_ptr<OneShot>> m_forwards;
};
