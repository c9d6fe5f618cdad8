#pragma once

#include "core/clock.h"
#include "core/process_runner.h"
#include "engine/traffic_guard.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The Linux guard: tarn-netguard beside the core holds the block for as long as it runs, and it
// runs for as long as its standard input, a pipe from this program, stays open. A lift closes
// the pipe and ends the helper; this program's end, a crash or a kill included, closes the pipe
// too, and the kernel removes the helper's table with it.
class HelperTrafficGuard final : public TrafficGuard {
public:
    HelperTrafficGuard(Clock& clock, ProcessRunner& processes, QString binDir);
    ~HelperTrafficGuard() override { lift(); }
    HelperTrafficGuard(const HelperTrafficGuard&) = delete;
    HelperTrafficGuard& operator=(const HelperTrafficGuard&) = delete;

    QCoro::Task<> hold() override;
    void lift() override;

private:
    Clock& m_clock;
    ProcessRunner& m_processes;
    QString m_helperPath;
    std::shared_ptr<ChildProcess> m_helper;
    // Raised by every hold and every lift: a hold that a lift overtook ends its own helper.
    quint64 m_turn = 0;
};

// What the helper's table lets through, as its standard input: the core's routing mark, the
// tunnel adapter, and the ranges the configuration sends direct (the private networks, the
// bypass range).
QByteArray linuxGuardSettings();
