// What a connect costs beyond the waits the engine makes on purpose (the settle pause after
// stopping a core and the readiness wait the core must survive): from connect to "CONNECTED"
// with the real engine and the fake core, minus the real time spent inside those waits as the
// clock measured them, so that a timer's own slack does not count either way. Repeats the
// connect (count as the first argument, 5 unless given) and prints "key=value" lines with the
// median. Uses the ports 12434 and 9192.
#include "engine_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The system clock, adding up the real time its sleeps took and the time from the start of a
// timer to its first tick.
class WaitMeasuringClock final : public Clock {
public:
    Instant now() const override { return m_clock.now(); }

    QCoro::Task<> sleep(std::chrono::milliseconds duration) override
    {
        QElapsedTimer spent;
        spent.start();
        co_await m_clock.sleep(duration);
        m_waitedNs += spent.nsecsElapsed();
    }

    std::unique_ptr<PeriodicTimer> every(
        std::chrono::milliseconds period, std::function<void()> tick) override
    {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        return m_clock.every(period, [this, started, tick = std::move(tick)] {
            if (started->isValid()) {
                m_waitedNs += started->nsecsElapsed();
                started->invalidate();
            }
            tick();
        });
    }

    qint64 takeWaitedNs() { return std::exchange(m_waitedNs, 0); }

private:
    SystemClock m_clock;
    qint64 m_waitedNs = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);

    // A subscription of the usual size, built and rewritten as the app does.
    QStringList links;
    for (int i = 0; i < 20; ++i)
        links << QStringLiteral(
            "vless://%1-2222-3333-4444-555555555555@node%1.example.com:443?security=reality"
            "&pbk=q0Ptp3ZzSEwXVW5GWaGMdJVx9qJ4Xe6LbYmw5eXg2Ds&sid=0a1b2c3d&fp=chrome&type=tcp"
            "&sni=www.example.org#Server %1")
                     .arg(i);
    WaitMeasuringClock clock;
    EngineRig rig(clock, links);

    std::vector<double> totals, waits, overheads;
    for (int run = 0; run < runs; ++run) {
        clock.takeWaitedNs();
        QElapsedTimer spent;
        spent.start();
        const bool connected = rig.connect();
        const qint64 totalNs = spent.nsecsElapsed();
        const qint64 waitedNs = clock.takeWaitedNs();
        if (!connected)
            return 1;
        totals.push_back(double(totalNs) / 1e6);
        waits.push_back(double(waitedNs) / 1e6);
        overheads.push_back(double(totalNs - waitedNs) / 1e6);
        finish(rig.vpn().disconnect());
        runFor(std::chrono::milliseconds(500));
    }
    std::printf("runs=%d\ntotal_ms=%.1f\nwaits_ms=%.1f\noverhead_ms=%.1f\nworst_overhead_ms=%.1f\n", runs,
        median(totals), median(waits), median(overheads),
        *std::max_element(overheads.begin(), overheads.end()));
    return 0;
}
