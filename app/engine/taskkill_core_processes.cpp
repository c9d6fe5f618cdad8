#include "engine/taskkill_core_processes.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/one_shot.h"
#include "engine/bounded_tool.h"
#include "engine/core_contract.h"
#include "engine/engine_constants.h"

using namespace engine;

TaskkillCoreProcesses::TaskkillCoreProcesses(Clock& clock, ProcessRunner& processes, QString binDir)
    : m_clock(clock)
    , m_processes(processes)
    , m_binDir(std::move(binDir))
{
}

QCoro::Task<std::shared_ptr<ChildProcess>> TaskkillCoreProcesses::start(
    QString configPath, ChildOutput output)
{
    ProcessSpec launch;
    launch.program = corecontract::corePath(m_binDir);
    launch.arguments = corecontract::coreArguments(configPath);
    launch.workingDirectory = m_binDir;
    for (const auto& [name, value] : corecontract::kCoreEnvironment)
        launch.addedEnvironment.append(qMakePair(QString::fromUtf8(name), QString::fromUtf8(value)));
    co_return co_await m_processes.start(std::move(launch), std::move(output));
}

QCoro::Task<> TaskkillCoreProcesses::stop(std::shared_ptr<ChildProcess> core)
{
    core->terminate();
    const QStringList arguments { QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/PID"),
        QString::number(core->pid()) };
    try {
        co_await runTool(m_processes, kTaskkill, arguments);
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
        QLatin1String(corecontract::kCoreImageName) };
    try {
        co_await runTool(m_processes, kTaskkill, arguments);
    } catch (...) {
        qCWarning(lcEngine).noquote() << "ending orphaned cores failed:" << failureText();
    }
}
