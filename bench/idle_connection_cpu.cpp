// Connects the real engine to an idle fake core and measures the CPU time this process uses
// over a stretch of real time (60 s unless given in seconds as the first argument): the
// one-second statistics poll and a liveness probe every five seconds, nothing else.
// Prints the figures as "key=value" lines. Uses the ports 12434 and 9192.
#include "engine_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    SystemClock clock;
    EngineRig rig(clock, EngineRig::oneNode());
    if (!rig.connect())
        return 1;
    runFor(std::chrono::seconds(2)); // settle: the proxy switch and the first ticks

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(std::chrono::seconds(seconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;

    std::printf("wall_seconds=%.1f\ncpu_seconds=%.3f\ncpu_percent_of_one_core=%.3f\nhealth_ok_lines=%lld\n"
                "probe_requests=%lld\nstatus=%s\n",
        elapsed, cpu, 100.0 * cpu / elapsed, qint64(rig.speedLog().count(QStringLiteral("health=OK"))),
        qint64(rig.probeRequests()), rig.values().status.value().toUtf8().constData());
    return 0;
}
