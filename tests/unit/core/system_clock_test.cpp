// The real clock's waits against the machine's monotonic clock: they may end late (a loaded
// machine), never early, since every wait the engine names is a minimum.
#include "core/clock.h"
#include "core/one_shot.h"
#include "task_probe.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const std::chrono::milliseconds kWaits[] = { 1ms, 7ms, 33ms, 101ms, 250ms };

} // namespace

TEST(SystemClock, SleepsAndLimitsNeverEndEarly)
{
    SystemClock clock;
    for (const auto wait : kWaits) {
        QElapsedTimer elapsed;
        elapsed.start();
        waitForTask(clock.sleep(wait));
        EXPECT_GE(elapsed.nsecsElapsed(), std::chrono::nanoseconds(wait).count()) << "sleep " << wait.count();

        elapsed.restart();
        const bool set = waitForTask(OneShot::waitFor(OneShot::create(), clock, wait));
        EXPECT_FALSE(set);
        EXPECT_GE(elapsed.nsecsElapsed(), std::chrono::nanoseconds(wait).count()) << "limit " << wait.count();
    }
}

TEST(SystemClock, APeriodicTimersTicksComeNoSoonerThanTheirPeriods)
{
    // A coarse timer moves a wake-up by up to 5 % either way to share it with other timers,
    // early or late depending on where in the second it falls. A dozen timers at once, each
    // falling elsewhere, make an early tick show on any run while the whole takes a second.
    SystemClock clock;
    constexpr std::size_t kTicks = 4;
    struct Watched {
        std::chrono::milliseconds period;
        QElapsedTimer since;
        std::vector<qint64> ticks;
        std::unique_ptr<PeriodicTimer> timer;
    };
    std::vector<Watched> watched(12);
    for (std::size_t i = 0; i < watched.size(); ++i) {
        Watched& w = watched[i];
        w.period = 100ms + std::chrono::milliseconds(9 * i);
        w.since.start();
        w.timer = clock.every(w.period, [&w] {
            w.ticks.push_back(w.since.nsecsElapsed());
            if (w.ticks.size() == kTicks)
                w.timer.reset();
        });
    }
    const auto allTicked = [&] {
        return std::ranges::all_of(watched, [](const Watched& w) { return w.ticks.size() >= kTicks; });
    };
    while (!allTicked())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (const Watched& w : watched) {
        for (std::size_t i = 0; i < w.ticks.size(); ++i)
            EXPECT_GE(w.ticks[i], qint64(i + 1) * std::chrono::nanoseconds(w.period).count())
                << "period " << w.period.count() << " ms, tick " << i + 1;
    }
}
