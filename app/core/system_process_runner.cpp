#include "core/process_runner.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <array>

namespace {

// Wires a QProcess to two flags: started (or failed to start) and ended.
struct ProcessFlags {
    std::shared_ptr<OneShot> startDecided = OneShot::create();
    std::shared_ptr<OneShot> ended = OneShot::create();
    std::shared_ptr<bool> failedToStart = std::make_shared<bool>(false);
    std::shared_ptr<int> exitCode = std::make_shared<int>(-1);

    void attach(QProcess* process) const
    {
        QObject::connect(process, &QProcess::started, process, [shot = startDecided] { shot->set(); });
        QObject::connect(process, &QProcess::errorOccurred, process,
            [shot = startDecided, failed = failedToStart, done = ended](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                *failed = true;
                shot->set();
                done->set();
            });
        QObject::connect(process, &QProcess::finished, process,
            [done = ended, code = exitCode](int exitCode, QProcess::ExitStatus status) {
#ifdef _WIN32
                // Windows has no signals: a crash ends with an exit code like any other
                // (0xC0000005, 0xC000013A), which Qt merely counts as a crash; it is the code
                // the log wants.
                Q_UNUSED(status);
                *code = exitCode;
#else
                *code = status == QProcess::NormalExit ? exitCode : -1;
#endif
                done->set();
            });
        // Whoever waits for the end is released also when the process object goes without
        // having reported it: a waiter left hanging keeps its whole coroutine chain alive.
        QObject::connect(process, &QObject::destroyed, [done = ended] { done->set(); });
    }
};

// A QProcess must not be deleted while it runs (its destructor blocks until the child ends)
// nor inside its own signals: it goes once it has ended, from the event loop.
void releaseWhenEnded(QProcess* process)
{
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

// A flag that is either already decided, or waited for.
QCoro::Task<bool> startedOk(QProcess* process, const ProcessFlags& flags)
{
    if (process->state() != QProcess::Running && !*flags.failedToStart)
        co_await OneShot::wait(flags.startDecided);
    co_return !*flags.failedToStart;
}

class QtChildProcess final : public ChildProcess {
public:
    QtChildProcess(QProcess* process, ProcessFlags flags, const ChildOutput& output)
        : m_process(process)
        , m_flags(std::move(flags))
    {
        m_connections[0] = QObject::connect(
            process, &QProcess::readyReadStandardOutput, process, [this, sink = output.standardOutput] {
                const QByteArray bytes = m_process->readAllStandardOutput();
                if (sink)
                    sink(bytes);
            });
        m_connections[1] = QObject::connect(
            process, &QProcess::readyReadStandardError, process, [this, sink = output.standardError] {
                const QByteArray bytes = m_process->readAllStandardError();
                if (sink)
                    sink(bytes);
            });
        // After ProcessFlags' own handler, so exitCode() is known inside the handler.
        m_connections[2] = QObject::connect(process, &QProcess::finished, process, [this] {
            if (auto handler = std::move(m_onExit))
                handler(*m_flags.exitCode);
        });
    }

    ~QtChildProcess() override
    {
        // Only this handle's own handlers go: the end flag stays wired, since whoever holds
        // exited() must still see the process end after the handle is dropped.
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
        releaseWhenEnded(m_process);
    }

    qint64 pid() const override { return m_pid; }
    void terminate() override
    {
        if (m_process->state() != QProcess::NotRunning)
            m_process->terminate();
    }
    void closeInput() override
    {
        if (m_process->state() != QProcess::NotRunning)
            m_process->closeWriteChannel();
    }
    void kill() override
    {
        if (m_process->state() != QProcess::NotRunning)
            m_process->kill();
    }
    std::shared_ptr<OneShot> exited() const override { return m_flags.ended; }
    int exitCode() const override { return *m_flags.exitCode; }
    void onExit(std::function<void(int)> handler) override { m_onExit = std::move(handler); }

    void rememberPid() { m_pid = m_process->processId(); }

private:
    QProcess* m_process;
    ProcessFlags m_flags;
    qint64 m_pid = 0;
    std::function<void(int)> m_onExit;
    std::array<QMetaObject::Connection, 3> m_connections;
};

class SystemProcessRunner final : public ProcessRunner {
public:
    explicit SystemProcessRunner(Clock& clock)
        : m_clock(clock)
    {
    }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
        std::optional<std::chrono::milliseconds> limit, OnTimeout onTimeout) override
    {
        auto* process = new QProcess;
        process->setStandardInputFile(QProcess::nullDevice());
        const ProcessFlags flags;
        flags.attach(process);
        process->start(program, arguments);
        const bool ok = co_await startedOk(process, flags);
        if (!ok) {
            const QString reason = process->errorString();
            releaseWhenEnded(process);
            throw ProcessStartError(QStringLiteral("%1: %2").arg(program, reason).toStdString());
        }
        bool finished = true;
        if (limit) {
            finished = co_await OneShot::waitFor(flags.ended, m_clock, *limit);
        } else {
            co_await OneShot::wait(flags.ended);
        }
        ProcessResult result;
        result.finished = finished;
        result.exitCode = finished ? *flags.exitCode : -1;
        result.standardOutput = process->readAllStandardOutput();
        result.standardError = process->readAllStandardError();
        if (!finished && onTimeout == OnTimeout::Kill)
            process->kill();
        releaseWhenEnded(process);
        co_return result;
    }

    QCoro::Task<std::shared_ptr<ChildProcess>> start(ProcessSpec launch, ChildOutput output) override
    {
        auto* process = new QProcess;
        if (!launch.standardInput)
            process->setStandardInputFile(QProcess::nullDevice());
        if (!launch.workingDirectory.isEmpty())
            process->setWorkingDirectory(launch.workingDirectory);
        if (!launch.addedEnvironment.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const auto& [name, value] : launch.addedEnvironment)
                environment.insert(name, value);
            process->setProcessEnvironment(environment);
        }
        const ProcessFlags flags;
        flags.attach(process);
        auto child = std::make_shared<QtChildProcess>(process, flags, std::move(output));
        process->start(launch.program, launch.arguments);
        const bool ok = co_await startedOk(process, flags);
        if (!ok)
            throw ProcessStartError(
                QStringLiteral("%1: %2").arg(launch.program, process->errorString()).toStdString());
        child->rememberPid();
        if (launch.standardInput)
            process->write(*launch.standardInput);
        co_return child;
    }

private:
    Clock& m_clock;
};

} // namespace

std::unique_ptr<ProcessRunner> makeSystemProcessRunner(Clock& clock)
{
    return std::make_unique<SystemProcessRunner>(clock);
}
