#pragma once

#include "core/process_runner.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// One run() as the code under test made it, with the time limit it asked for.
struct ProcessCall {
    QString program;
    QStringList arguments;
    std::optional<std::chrono::milliseconds> limit;
    OnTimeout onTimeout = OnTimeout::LeaveRunning;
    bool operator==(const ProcessCall&) const = default;
};
// For test failures: the program, its arguments and its limit.
void PrintTo(const ProcessCall& call, std::ostream* out);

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
    void closeInput() override { inputClosed = true; }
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
    bool inputClosed = false;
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
// honours time limits on the given clock, and starts FakeChildProcess children. A run whose
// limit passes is ended there when it asked for OnTimeout::Kill, and otherwise goes on in
// the background until its reply's time is up (or, hanging, until releaseHung()). "taskkill"
// is acted out by default: "/PID n" and "/IM image" end the matching running children, at
// once, or as the run ends when its reply takes time, so a killed one ends nothing.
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
    // Runs ended at their limit because they asked for OnTimeout::Kill, in order.
    std::vector<ProcessCall> killedAtLimit;
    std::vector<std::shared_ptr<FakeChildProcess>> children;

    // Calls to one program, in order.
    std::vector<QStringList> callsTo(const QString& program) const;
    int runningChildren() const;
    std::shared_ptr<FakeChildProcess> lastChild() const
    {
        return children.empty() ? nullptr : children.back();
    }
    // Runs past their limit that were left running and have not ended yet, in order.
    std::vector<ProcessCall> leftRunning() const;
    // Ends every hanging run that was not killed: those still waited for and those left
    // running past their limit.
    void releaseHung();

private:
    struct Background {
        ProcessCall call;
        std::shared_ptr<OneShot> ended;
        std::unique_ptr<PeriodicTimer> finishing; // set while a slow reply's time runs on
    };
    void timedOut(const ProcessCall& call, const std::shared_ptr<OneShot>& hung,
        std::chrono::milliseconds remaining, bool killsLate);
    void actOutTaskkill_(const QStringList& arguments);

    Clock& m_clock;
    qint64 m_nextPid = 1000;
    std::vector<std::shared_ptr<OneShot>> m_hung;
    std::vector<std::shared_ptr<Background>> m_background;
};
