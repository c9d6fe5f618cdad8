/*
 * Runs the core on Linux as a child process and ends it by signals, whether it was started here or
 * left over from an earlier run. stop works on the handle that start returned, while stopOrphans
 * scans m_procRoot and holds what it finds through PidHandle. Both send SIGTERM, wait within
 * kCoreEndWait, kill what is still there, wait again and only then run removeTunnelLeftovers.
 */
#include "engine/signal_core_processes.h"

#ifdef __linux__

#include "core/log_categories.h"
#include "engine/core_contract.h"
#include "engine/core_launch.h"
#include "engine/core_privilege.h"
#include "engine/engine_constants.h"
#include "engine/pid_handle.h"
#include "engine/proc_scan.h"
#include "engine/tunnel_leftovers.h"

#include <csignal>
#include <unistd.h>

#include <vector>

using namespace engine;

namespace {

// Clamped at zero, so a deadline already past never gives a negative wait. The cast cuts
// fractions: less than 1 ms left also counts as 0.
std::chrono::milliseconds until(Instant deadline, const Clock& clock)
{
    return std::max(std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now()));
}

} // namespace

SignalCoreProcesses::SignalCoreProcesses(
    Clock& clock, ProcessRunner& processes, QString binDir, QString procRoot)
    : m_clock(clock)
    , m_processes(processes)
    , m_binDir(std::move(binDir))
    , m_procRoot(std::move(procRoot))
{
}

QCoro::Task<std::shared_ptr<ChildProcess>> SignalCoreProcesses::start(QString configPath, ChildOutput output)
{
    co_return co_await startCore(m_processes, m_binDir, std::move(configPath), std::move(output));
}

QCoro::Task<> SignalCoreProcesses::stop(std::shared_ptr<ChildProcess> core)
{
    core->terminate();
    // The end is awaited while the handle is still held: a program that ends right after a
    // stop would otherwise never hear of it, and the process object stays behind.
    const bool ended = co_await OneShot::waitFor(core->exited(), m_clock, kCoreEndWait);
    if (ended)
        co_return;
    qCWarning(lcEngine) << "the core did not end on SIGTERM within" << kCoreEndWait.count()
                        << "s; killing it";
    core->kill();
    // SIGKILL takes effect asynchronously, so the cleanup waits for the exit first. The result is
    // ignored: the cleanup runs even when this wait runs out.
    co_await OneShot::waitFor(core->exited(), m_clock, kCoreEndWait);
    co_await removeTunnelLeftovers(m_processes, m_binDir, false);
}

QCoro::Task<> SignalCoreProcesses::stopOrphans()
{
    const uint uid = ::getuid();
    const QString program = corecontract::corePath(m_binDir);
    std::vector<std::unique_ptr<PidHandle>> ending;
    for (const qint64 pid : procscan::find(m_procRoot, uid, program)) {
        std::unique_ptr<PidHandle> process = PidHandle::open(pid);
        // Looked at again once held: the pid may have gone to another process since the scan.
        if (process && procscan::runs(m_procRoot, pid, uid, program) && process->signal(SIGTERM))
            ending.push_back(std::move(process));
    }
    if (ending.empty())
        co_return;
    // One deadline serves all of them, as they got SIGTERM together. With a limit of 5 s, say, a
    // first core that takes 3 s leaves 2 s for the next.
    const Instant deadline = m_clock.now() + kCoreEndWait;
    std::vector<std::unique_ptr<PidHandle>> stubborn;
    for (std::unique_ptr<PidHandle>& process : ending) {
        const std::chrono::milliseconds left = until(deadline, m_clock);
        // Asked before the time left is looked at: once the deadline has passed there is no wait,
        // and a core that had already ended would otherwise count as stubborn.
        bool ended = process->ended()->isSet();
        if (!ended && left.count() > 0)
            ended = co_await OneShot::waitFor(process->ended(), m_clock, left);
        if (!ended)
            stubborn.push_back(std::move(process));
    }
    if (stubborn.empty())
        co_return;
    qCWarning(lcEngine) << stubborn.size() << "orphaned cores did not end on SIGTERM within"
                        << kCoreEndWait.count() << "s; killing them";
    // Every signal goes out before the first wait, so the cores end side by side.
    for (const std::unique_ptr<PidHandle>& process : stubborn)
        process->signal(SIGKILL);
    for (const std::unique_ptr<PidHandle>& process : stubborn)
        co_await OneShot::waitFor(process->ended(), m_clock, kCoreEndWait);
    co_await removeTunnelLeftovers(m_processes, m_binDir, false);
}

std::optional<CorePrivilegeGap> SignalCoreProcesses::missingPrivilege() const
{
    return missingCorePrivilege(corecontract::corePath(m_binDir));
}

#endif
