/*
 * Gives the engine its tunnel adapter check and its core process control through plain means: a
 * look at the interface addresses, and the process runner with a terminate request. The two
 * clean-up methods only log and finish at once, so callers can await them like any other.
 */
#include "engine/interim_linux_pieces.h"

#include "core/log_categories.h"
#include "core/one_shot.h"
#include "engine/core_launch.h"
#include "engine/engine_constants.h"
#include "engine/network_interfaces.h"

AddressOnlyTunnelAdapters::AddressOnlyTunnelAdapters(std::function<QStringList()> interfaceAddresses)
    : m_interfaceAddresses(std::move(interfaceAddresses))
{
}

QCoro::Task<> AddressOnlyTunnelAdapters::removeStale(bool includeActive)
{
    qCDebug(lcEngine) << "leftover routing rules are not removed on this system yet; includeActive:"
                      << includeActive;
    // Keeps this function a coroutine; without it the body would have to return a task itself.
    co_return;
}

bool AddressOnlyTunnelAdapters::present() const
{
    return tunAddressPresent(m_interfaceAddresses);
}

TerminatingCoreProcesses::TerminatingCoreProcesses(Clock& clock, ProcessRunner& processes, QString binDir)
    : m_clock(clock)
    , m_processes(processes)
    , m_binDir(std::move(binDir))
{
}

QCoro::Task<std::shared_ptr<ChildProcess>> TerminatingCoreProcesses::start(
    QString configPath, ChildOutput output)
{
    co_return co_await m_processes.start(coreLaunch(m_binDir, configPath), std::move(output));
}

QCoro::Task<> TerminatingCoreProcesses::stop(std::shared_ptr<ChildProcess> core)
{
    core->terminate();
    // The wait ends at kCoreEndWait at the latest, so a return from here does not prove that the
    // core has exited.
    co_await OneShot::waitFor(core->exited(), m_clock, engine::kCoreEndWait);
}

QCoro::Task<> TerminatingCoreProcesses::stopOrphans()
{
    qCDebug(lcEngine) << "orphaned cores are not looked for on this system yet";
    co_return;
}
