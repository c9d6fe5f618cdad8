#include "engine/taskkill_core_processes.h"

#include "core/bounded_tool.h"
#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/one_shot.h"
#include "engine/core_launch.h"
#include "engine/engine_constants.h"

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
    co_return co_await startCore(m_processes, m_binDir, std::move(configPath), std::move(output));
}

QCoro::Task<> TaskkillCoreProcesses::stop(std::shared_ptr<ChildProcess> core)
{
    core->terminate();
    const QStringList arguments { QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/PID"),
        QString::number(core->pid()) };
    try {
        co_await runTool(m_processes, kTaskkill, arguments, lcEngine());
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
        co_await runTool(m_processes, kTaskkill, arguments, lcEngine());
    } catch (...) {
        qCWarning(lcEngine).noquote() << "ending orphaned cores failed:" << failureText();
    }
}
