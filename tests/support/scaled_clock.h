#pragma once

#include "core/clock.h"

#include <QElapsedTimer>

// Real time run faster: every wait and period is divided by the factor, and now() moves that
// many times faster than the wall clock. For integration tests with real processes whose
// engine waits (one-second ticks, 90-second spacings) would otherwise take minutes. Anything
// not timed by this clock (sockets, child processes, HTTP time-outs) keeps its real pace.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(int factor);

    Instant now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<PeriodicTimer> every(
        std::chrono::milliseconds period, std::function<void()> tick) override;

private:
    std::chrono::milliseconds scaled(std::chrono::milliseconds duration) const;

    int m_factor;
    Instant m_start;
    QElapsedTimer m_elapsed;
};
