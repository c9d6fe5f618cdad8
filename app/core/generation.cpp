/*
 * Pairs a counter with a one-shot signal, so that raising it also wakes the waits.
 */
#include "core/generation.h"

#include <utility>

quint64 Generation::operator++()
{
    ++m_value;
    // Replaced before set(), so a waiter resuming there that pauses again waits on the fresh
    // signal.
    const auto raised = std::exchange(m_raised, OneShot::create());
    raised->set();
    return m_value;
}

QCoro::Task<bool> Generation::pause(Clock& clock, std::chrono::milliseconds duration, quint64 remembered)
{
    if (m_value != remembered)
        co_return false;
    co_await OneShot::waitFor(m_raised, clock, duration);
    co_return m_value == remembered;
}
