#pragma once

#include "core/one_shot.h"

#include <QCoroTask>

#include <deque>
#include <memory>

// The order in which system-proxy switches reach the registry.
//
// Switches run one at a time, in the order asked: interleaved reg runs could let an earlier
// "on" land after a later "off" and leave the machine pointing at a dead port. A switch still
// waiting for its turn when a newer one is asked is dropped, since only the latest request
// decides the final state; so a burst of connects and disconnects leaves at most one switch
// running and one waiting, instead of a backlog that drains long after the burst.
//
// The switches in flight share the queue with the engine and keep it alive. Closing it (the
// engine going away) releases every waiting switch at once, and tells a running one to stop
// at its next step without touching the engine again.
class ProxySwitchQueue {
public:
    enum class Turn {
        Go, // run now; call leave() on every way out
        Superseded, // a newer request came while this one waited: do nothing
        Closed, // the engine is gone: do nothing
    };

    // Hands the queue on when a switch that had its turn ends, on every way out.
    struct HeldTurn {
        ProxySwitchQueue& queue;
        ~HeldTurn() { queue.leave(); }
    };

    // Waits for a new request's turn.
    QCoro::Task<Turn> enter();
    // The switch that was given Go has finished: hands the turn to the newest waiting one.
    void leave();
    // Completes once no switch runs or waits (at once when the queue is closed).
    QCoro::Task<> settled();

    void close();
    bool isClosed() const { return m_closed; }

private:
    struct Waiter {
        std::shared_ptr<OneShot> woken = OneShot::create();
        Turn turn = Turn::Closed;
    };
    void wakeIdleWaiters();

    bool m_busy = false;
    bool m_closed = false;
    std::deque<std::shared_ptr<Waiter>> m_waiting; // oldest first
    std::deque<std::shared_ptr<OneShot>> m_idleWaiters;
};
