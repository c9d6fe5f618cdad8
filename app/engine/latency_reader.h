#pragma once

#include "core/clock.h"
#include "engine/poll_sources.h"
#include "model/connection_values.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Reads the core's own latency measurements (its latency-test group) while a core runs and
// the screen shows them (`latencyWanted`), at most once per 10 seconds, and publishes them
// by share link as `latency`. A reading with a server the core has no result for asks the core
// to test now and reads again after it, in the same turn, one request at a time. Nothing runs,
// no timer either, while they are not wanted: the idle program must not wake for them. When the
// core stops the last reading stays, marked old.
class LatencyReader {
public:
    // nodeLinks gives the share links of the running connection in the order the
    // configuration numbered its nodes ("node-1" is the first).
    LatencyReader(Clock& clock, LatencySource& source, ConnectionValues& values,
        std::function<QStringList()> nodeLinks);
    ~LatencyReader();
    LatencyReader(const LatencyReader&) = delete;
    LatencyReader& operator=(const LatencyReader&) = delete;

    // A core proved ready / stopped or exited; the supervisor calls them with the poll's.
    void start();
    void stop();

private:
    void rearm();
    void readIfDue();
    QCoro::Task<> read(quint64 run);
    QCoro::Task<> testNow(quint64 run);
    void publish(const ProxiesReading& reading);

    Clock& m_clock;
    LatencySource& m_source;
    ConnectionValues& m_values;
    std::function<QStringList()> m_nodeLinks;
    int m_wantedListener;
    bool m_coreUp = false;
    bool m_reading = false;
    bool m_failing = false; // the last reading failed: the next failure is not logged again
    bool m_testFailing = false; // the same for the requests to test now
    quint64 m_run = 0; // raised by start and stop: a reading of an earlier core is dropped
    std::optional<Instant> m_lastReadAt;
    std::unique_ptr<PeriodicTimer> m_timer;
};
