#include "engine/proxy_switch_queue.h"

QCoro::Task<ProxySwitchQueue::Turn> ProxySwitchQueue::enter()
{
    if (m_closed)
        co_return Turn::Closed;
    if (!m_busy) {
        m_busy = true;
        co_return Turn::Go;
    }
    const auto waiter = std::make_shared<Waiter>();
    m_waiting.push_back(waiter);
    co_await OneShot::wait(waiter->woken);
    co_return waiter->turn;
}

void ProxySwitchQueue::leave()
{
    // Taken whole first: the woken switches resume inside set() and may ask for new turns.
    auto waiting = std::exchange(m_waiting, {});
    if (waiting.empty()) {
        m_busy = false;
        wakeIdleWaiters();
        return;
    }
    // Every waiter but the newest has been superseded; the newest keeps the queue busy.
    waiting.back()->turn = Turn::Go;
    for (auto it = waiting.begin(); it + 1 != waiting.end(); ++it)
        (*it)->turn = Turn::Superseded;
    for (const auto& waiter : waiting)
        waiter->woken->set();
}

QCoro::Task<> ProxySwitchQueue::settled()
{
    if (m_closed || (!m_busy && m_waiting.empty()))
        co_return;
    const auto idle = OneShot::create();
    m_idleWaiters.push_back(idle);
    co_await OneShot::wait(idle);
}

void ProxySwitchQueue::close()
{
    m_closed = true;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& waiter : waiting)
        waiter->woken->set(); // their turn stays Closed
    wakeIdleWaiters();
}

void ProxySwitchQueue::wakeIdleWaiters()
{
    const auto idle = std::exchange(m_idleWaiters, {});
    for (const auto& shot : idle)
        shot->set();
}
