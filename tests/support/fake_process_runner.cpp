#include "fake_process_runner.h"

#include <QFileInfo>

FakeChildProcess::FakeChildProcess(ProcessSpec launch, ChildOutput output, qint64 pid)
    : m_spec(std::move(launch))
    , m_output(std::move(output))
    , m_pid(pid)
{
}

void FakeChildProcess::terminate()
{
    terminated = true;
    if (exitsOnTerminate)
        exit(1);
}

void FakeChildProcess::kill()
{
    killed = true;
    exit(-1);
}

void FakeChildProcess::emitStandardOutput(QByteArrayView bytes)
{
    if (running() && m_output.standardOutput)
        m_output.standardOutput(bytes);
}

void FakeChildProcess::emitStandardError(QByteArrayView bytes)
{
    if (running() && m_output.standardError)
        m_output.standardError(bytes);
}

void FakeChildProcess::exit(int code)
{
    if (!running())
        return;
    m_exitCode = code;
    m_exited->set();
    if (auto handler = std::move(m_onExit))
        handler(code);
}

QCoro::Task<ProcessResult> FakeProcessRunner::run(QString program, QStringList arguments,
    std::optional<std::chrono::milliseconds> limit, OnTimeout onTimeout)
{
    const ProcessCall call { program, arguments };
    calls.push_back(call);
    const FakeReply scripted = reply ? reply(call) : FakeReply {};
    if (scripted.failToStart)
        throw ProcessStartError(program.toStdString() + ": not found");
    // A quick (or hanging) taskkill has ended its targets by the time the caller looks; a slow
    // one, as on a loaded machine, ends them only as it returns.
    const bool kills = actOutTaskkill && program == QLatin1String("taskkill");
    const bool killsLate = kills && !scripted.hang && scripted.takes.count() > 0;
    if (kills && !killsLate)
        actOutTaskkill_(arguments);

    ProcessResult result;
    result.finished = true;
    if (scripted.hang) {
        auto release = OneShot::create();
        m_hung.push_back(release);
        if (limit) {
            result.finished = co_await OneShot::waitFor(release, m_clock, *limit);
        } else {
            co_await OneShot::wait(release);
        }
    } else if (scripted.takes.count() > 0) {
        if (limit && *limit < scripted.takes) {
            co_await m_clock.sleep(*limit);
            result.finished = false;
        } else {
            co_await m_clock.sleep(scripted.takes);
        }
    }
    if (killsLate)
        actOutTaskkill_(arguments);
    if (result.finished) {
        result.exitCode = scripted.exitCode;
        result.standardOutput = scripted.standardOutput;
    }
    co_return result;
}

QCoro::Task<std::shared_ptr<ChildProcess>> FakeProcessRunner::start(ProcessSpec launch, ChildOutput output)
{
    if (failStart)
        throw ProcessStartError(launch.program.toStdString() + ": not found");
    auto child = std::make_shared<FakeChildProcess>(std::move(launch), std::move(output), ++m_nextPid);
    children.push_back(child);
    if (onStart)
        onStart(*child);
    co_return child;
}

std::vector<QStringList> FakeProcessRunner::callsTo(const QString& program) const
{
    std::vector<QStringList> result;
    for (const auto& call : calls) {
        if (call.program == program)
            result.push_back(call.arguments);
    }
    return result;
}

int FakeProcessRunner::runningChildren() const
{
    return int(std::count_if(children.begin(), children.end(), [](const auto& c) { return c->running(); }));
}

void FakeProcessRunner::releaseHung()
{
    const auto hung = std::move(m_hung);
    for (const auto& release : hung)
        release->set();
}

void FakeProcessRunner::actOutTaskkill_(const QStringList& arguments)
{
    const qsizetype pidAt = arguments.indexOf(QStringLiteral("/PID"));
    const qsizetype imageAt = arguments.indexOf(QStringLiteral("/IM"));
    // Snapshot: an exit handler may start new children.
    const auto current = children;
    for (const auto& child : current) {
        if (!child->running())
            continue;
        const bool byPid = pidAt >= 0 && pidAt + 1 < arguments.size()
            && arguments[pidAt + 1] == QString::number(child->pid());
        // The image name carries ".exe"; the program file on this platform may not.
        const QString file = QFileInfo(child->launch().program).fileName();
        const QString image = imageAt >= 0 ? arguments.value(imageAt + 1) : QString();
        const bool byImage = !image.isEmpty()
            && (file.compare(image, Qt::CaseInsensitive) == 0
                || (file + QStringLiteral(".exe")).compare(image, Qt::CaseInsensitive) == 0);
        if (byPid || byImage)
            child->exit(1);
    }
}
