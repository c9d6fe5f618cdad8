#include "engine/taskkill_core_processes.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/one_shot.h"
#include "engine/core_launch.h"
#include "engine/engine_constants.h"
#include "model/start_failure.h"

#include <QFileInfo>

using namespace engine;

namespace {

const QString kTaskkill = QStringLiteral("taskkill");
// The image name by which leftover cores are ended ("/IM").
const QString kCoreImageName = QStringLiteral("tarn-core.exe");

} // namespace

TaskkillCoreProcesses::TaskkillCoreProcesses(Clock& clock, ProcessRunner& processes, QString binDir)
    : m_clock(clock)
    , m_processes(processes)
    , m_binDir(std::move(binDir))
{
}

QCoro::Task<std::shared_ptr<ChildProcess>> TaskkillCoreProcesses::start(
    QString configPath, ChildOutput output)
{
    ProcessSpec launch = coreLaunch(m_binDir, configPath);
    const QString program = launch.program;
    try {
        co_return co_await m_processes.start(std::move(launch), std::move(output));
    } catch (const ProcessStartError& error) {
        // The platform's words stay for the log; the user is told which of the two it was.
        const bool missing = !QFileInfo::exists(program);
        throw StartFailureError(
            StartFailure(
                missing ? StartFailure::Cause::CoreMissing : StartFailure::Cause::CoreNotStartable, program),
            error.what());
    }
}

QCoro::Task<> TaskkillCoreProcesses::stop(std::shared_ptr<ChildProcess> core)
{
    core->terminate();
    const QStringList arguments { QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/PID"),
        QString::number(core->pid()) };
    try {
        co_await m_processes.run(kTaskkill, arguments);
    } catch (...) {
        qCWarning(lcEngine).noquote() << "ending the core failed:" << failureText();
    }
    // The end is awaited while the handle is still held: a program that ends right after a
    // stop would otherwise never hear of it, and the process object stays behind.
    co_await OneShot::waitFor(core->exited(), m_clock, kCoreEndWait);
}

QCoro::Task<> TaskkillCoreProcesses::stopOrphans()
{
    const QStringList arguments { QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/IM"),
        kCoreImageName };
    try {
        co_await m_processes.run(kTaskkill, arguments);
    } catch (...) {
        qCWarning(lcEngine).noquote() << "ending orphaned cores failed:" << failureText();
    }
}
