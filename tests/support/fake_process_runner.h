#pragma once

#include "core/process_runner.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// One run() as the code under test made it.
struct ProcessCall {
    QString program;
    QStringList arguments;
    bool operator==(const ProcessCall&) const = default;
};

// How a scripted run() ends.
struct FakeReply {
    QByteArray standardOutput;
    int exitCode = 0;
    bool failToStart = false; // throws ProcessStartError
    bool hang = false; // never ends by itself: time limit, or releaseHung()
    std::chrono::milliseconds takes { 0 }; // on the runner's clock
};

// A long-running child the test controls.
class FakeChildProcess final : public ChildProcess {
public:
    FakeChildProcess(ProcessSpec launch, ChildOutput output, qint64 pid);

    qint64 pid() const override { return m_pid; }
    void terminate() override;
    // Ends it as a SIGKILL does: at once, exit code -1.
    void kill() override;
    std::shared_ptr<OneShot> exited() const override { return m_exited; }
    int exitCode() const override { return m_exitCode; }
    void onExit(std::function<void(int)> handler) override { m_onExit = std::move(handler); }

    // Test controls.
    void emitStandardOutput(QByteArrayView bytes);
    void emitStandardError(QByteArrayView bytes);
    void exit(int code);
    bool running() const { return !m_exited->isSet(); }
    const ProcessSpec& launch() const { return m_spec; }
    bool exitsOnTerminate = true;
    bool terminated = false;
    bool killed = false;

private:
    ProcessSpec m_spec;
    ChildOutput m_output;
    qint64 m_pid;
    std::shared_ptr<OneShot> m_exited = OneShot::create();
    int m_exitCode = -1;
    std::function<void(int)> m_onExit;
};

// An in-memory process runner for unit tests: records every call, answers from a script,
// honours time limits on the given clock, and starts FakeChildProcess children. "taskkill"
// is acted out by default: "/PID n" and "/IM image" end the matching running children, at
// once, or as the run returns when its reply takes time.
class FakeProcessRunner final : public ProcessRunner {
public:
    explicit FakeProcessRunner(Clock& clock)
        : m_clock(clock)
    {
    }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
        std::optional<std::chrono::milliseconds> limit, OnTimeout onTimeout) override;
    QCoro::Task<std::shared_ptr<ChildProcess>> start(ProcessSpec launch, ChildOutput output) override;

    // Script: the reply to each run(); the default answers exit code 0 and no output.
    std::function<FakeReply(const ProcessCall&)> reply;
    // Called with each started child before start() completes; may end it at once.
    std::function<void(FakeChildProcess&)> onStart;
    bool failStart = false;
    bool actOutTaskkill = true;

    std::vector<ProcessCall> calls;
    std::vector<std::shared_ptr<FakeChildProcess>> children;

    // Calls to one program, in order.
    std::vector<QStringList> callsTo(const QString& program) const;
    int runningChildren() const;
    std::shared_ptr<FakeChildProcess> lastChild() const
    {
        return children.empty() ? nullptr : children.back();
    }
    // Ends every run that hangs without a limit (or whose limit has not passed yet).
    void releaseHung();

private:
    void actOutTaskkill_(const QStringList& arguments);

    Clock& m_clock;
    qint64 m_nextPid = 1000;
    std::vector<std::shared_ptr<OneShot>> m_hung;
};
