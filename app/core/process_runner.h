#pragma once

#include "core/one_shot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The program could not be started at all (not found, not executable, no rights).
class ProcessStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a short run of a tool ended.
struct ProcessResult {
    bool finished = false; // false: the time limit passed first
    int exitCode = -1; // meaningful only when finished
    QByteArray standardOutput; // what was read before the run ended or timed out
    QByteArray standardError;
};

// What to do with a tool that is still running when its time limit passes.
enum class OnTimeout {
    LeaveRunning, // it goes on in the background; the caller is released
    Kill,
};

struct ProcessSpec {
    QString program; // a bare name is looked up on PATH as the system does; never a shell
    QStringList arguments;
    QString workingDirectory; // empty: the caller's
    QList<QPair<QString, QString>> addedEnvironment; // on top of the inherited environment
    // Without it the child reads nothing. With it the child reads these bytes from a pipe that
    // stays open until closeInput() or until this program ends.
    std::optional<QByteArray> standardInput;
};

// Receivers of a long-running child's output, raw bytes as they arrive. Both may be empty.
struct ChildOutput {
    std::function<void(QByteArrayView)> standardOutput;
    std::function<void(QByteArrayView)> standardError;
};

// A started long-running child. Dropping the last reference neither kills nor waits for it.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    virtual qint64 pid() const = 0;
    // Asks the process to end; failures are ignored.
    virtual void terminate() = 0;
    // Closes the pipe to its standard input, if it was given one.
    virtual void closeInput() = 0;
    // Ends it at once, without asking (SIGKILL; on Windows what terminate() does already);
    // failures are ignored.
    virtual void kill() = 0;
    // Raised once, when the process has ended (by itself or killed).
    virtual std::shared_ptr<OneShot> exited() const = 0;
    bool hasExited() const { return exited()->isSet(); }
    // The exit code once it has ended (a crash reports the platform's code, or -1).
    virtual int exitCode() const = 0;
    // Called once, inside the exit notification, with the exit code. Set it at most once;
    // when the process has already ended the handler is never called.
    virtual void onExit(std::function<void(int exitCode)> handler) = 0;
};

// Runs external programs by name with an argument list: the Windows tools and the core.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs a program to its end and captures its output. With a limit, the caller is
    // released when it passes (result.finished false). Throws ProcessStartError when the
    // program cannot be started.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
        std::optional<std::chrono::milliseconds> limit = std::nullopt,
        OnTimeout onTimeout = OnTimeout::LeaveRunning)
        = 0;

    // Starts a long-running child and completes once it runs. Throws ProcessStartError.
    virtual QCoro::Task<std::shared_ptr<ChildProcess>> start(ProcessSpec launch, ChildOutput output) = 0;
};

// The real runner over QProcess. Time limits are measured on `clock`.
std::unique_ptr<ProcessRunner> makeSystemProcessRunner(Clock& clock);
