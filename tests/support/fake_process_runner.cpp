/*
 * Plays external programs for tests without starting any. run() records the call, asks the test's
 * script for a reply and acts out its delay, hang or failure against the caller's limit on the
 * clock. start() hands out fake children that the test drives, and a scripted taskkill ends those
 * among them that match its arguments. Calls that outlive their limit are kept in the background
 * until they end.
 */
#include "fake_process_runner.h"

#include <QFileInfo>

// GoogleTest finds this by its name and uses it in failure messages, printing for example
// "taskkill [/IM] [a.exe] within 500 ms, then killed".
void PrintTo(const ProcessCall& call, std::ostream* out)
{
    *out << call.program.toStdString();
    for (const QString& argument : call.arguments)
        *out << " [" << argument.toStdString() << ']';
    if (call.limit)
        *out << " within " << call.limit->count() << " ms, then "
             << (call.onTimeout == OnTimeout::Kill ? "killed" : "left running");
}

FakeChildProcess::FakeChildProcess(ProcessSpec launch, ChildOutput output, qint64 pid)
    : m_spec(std::move(launch))
    , m_output(std::move(output))
    , m_pid(pid)
{
}

void FakeChildProcess::terminate()
{
    // Recorded even when the child ignores the request, so a test can tell being asked from having
    // ended.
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

// The one way a child ends; later calls return early, so the first exit code stands. The code and
// the event are set before the handler runs, and the handler is called from a local, so it may
// replace m_onExit.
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
    const ProcessCall call { program, arguments, limit, onTimeout };
    // Recorded before the reply is asked for, so a call that fails to start is listed too.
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
    // A hang ends through releaseHung() or, if there is a limit, at the limit. One released in
    // time goes on to return the scripted exit code and output.
    if (scripted.hang) {
        auto release = OneShot::create();
        m_hung.push_back(release);
        if (limit) {
            result.finished = co_await OneShot::waitFor(release, m_clock, *limit);
            if (!result.finished)
                timedOut(call, release, {}, false);
        } else {
            co_await OneShot::wait(release);
        }
    } else if (scripted.takes.count() > 0) {
        // With a limit of 100 ms and a reply that takes 250, the caller waits 100 and gets an
        // unfinished result, and 150 remain for timedOut(). A reply that takes exactly the limit
        // still finishes.
        if (limit && *limit < scripted.takes) {
            co_await m_clock.sleep(*limit);
            result.finished = false;
            timedOut(call, nullptr, scripted.takes - *limit, killsLate);
        } else {
            co_await m_clock.sleep(scripted.takes);
        }
    }
    // A timed-out call returns here, without the scripted exit code or output.
    if (!result.finished)
        co_return result;
    if (killsLate)
        actOutTaskkill_(arguments);
    result.exitCode = scripted.exitCode;
    result.standardOutput = scripted.standardOutput;
    co_return result;
}

// Decides what becomes of a call at its limit. A killed one is dropped together with its remaining
// time, so a slow taskkill killed here ends no child.
void FakeProcessRunner::timedOut(const ProcessCall& call, const std::shared_ptr<OneShot>& hung,
    std::chrono::milliseconds remaining, bool killsLate)
{
    if (call.onTimeout == OnTimeout::Kill) {
        killedAtLimit.push_back(call);
        std::erase(m_hung, hung);
        return;
    }
    // A hung call keeps its own event, which is still in m_hung, so releaseHung() ends it later. A
    // slow one gets a new event, set by the timer below.
    auto background = std::make_shared<Background>(Background { call, hung ? hung : OneShot::create(), {} });
    m_background.push_back(background);
    if (hung)
        return;
    // The rest of a slow reply's time, after which it does what it came to do.
    background->finishing
        = m_clock.every(remaining, [this, weak = std::weak_ptr<Background>(background), killsLate] {
              const auto run = weak.lock();
              if (!run)
                  return;
              // The clock's timer repeats, so its first firing drops it.
              run->finishing.reset();
              if (killsLate)
                  actOutTaskkill_(run->call.arguments);
              // Set last, so leftRunning() lists the call until its taskkill has acted.
              run->ended->set();
          });
}

QCoro::Task<std::shared_ptr<ChildProcess>> FakeProcessRunner::start(ProcessSpec launch, ChildOutput output)
{
    if (failStart)
        throw ProcessStartError(launch.program.toStdString() + ": not found");
    auto child = std::make_shared<FakeChildProcess>(std::move(launch), std::move(output), ++m_nextPid);
    // Stored before onStart, so the hook already finds the child in the list, and may end it
    // before the caller receives it.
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

std::vector<ProcessCall> FakeProcessRunner::leftRunning() const
{
    // Ended runs stay in m_background, so the event decides which ones still count.
    std::vector<ProcessCall> result;
    for (const auto& run : m_background) {
        if (!run->ended->isSet())
            result.push_back(run->call);
    }
    return result;
}

void FakeProcessRunner::releaseHung()
{
    // The list is moved out first: setting an event can resume a caller that hangs again and adds
    // to m_hung during the loop. Such a new hang is not released here.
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
        // A missing "/PID" gives -1, and one without a value after it matches nothing.
        const bool byPid = pidAt >= 0 && pidAt + 1 < arguments.size()
            && arguments[pidAt + 1] == QString::number(child->pid());
        // The image name carries ".exe"; the program file on this platform may not.
        const QString file = QFileInfo(child->launch().program).fileName();
        const QString image = imageAt >= 0 ? arguments.value(imageAt + 1) : QString();
        // A child started from "/opt/core" matches "/IM CORE.EXE": its file name "core" gains
        // ".exe" and case is ignored.
        const bool byImage = !image.isEmpty()
            && (file.compare(image, Qt::CaseInsensitive) == 0
                || (file + QStringLiteral(".exe")).compare(image, Qt::CaseInsensitive) == 0);
        // Ends the child directly, not through terminate(), so one that ignores a polite request
        // ends too.
        if (byPid || byImage)
            child->exit(1);
    }
}
