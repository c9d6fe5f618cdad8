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
    SystemClock clock;
    const auto period = 60ms;
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<qint64> ticks;
    auto timer = clock.every(period, [&] { ticks.push_back(elapsed.nsecsElapsed()); });
    while (ticks.size() < 4)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    timer.reset();
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i], qint64(i + 1) * std::chrono::nanoseconds(period).count()) << "tick " << i + 1;
}
