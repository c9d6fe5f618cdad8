#include "engine/desktop_vpn.h"

#include "core/spawn.h"
#include "engine/engine_constants.h"
#include "model/kill_switch.h"

using namespace engine;

QCoro::Task<> DesktopVpn::stopCore()
{
    // The stop belongs to the action of the moment: once a newer one has begun during the
    // core's end, the image-name sweep would reach that one's core.
    const quint64 owner = m_state.connectGeneration.value();
    stopStatsPoll();
    m_deps.values.awaitingProbe.set(false);
    m_deps.values.speed.set(zeroSpeed());
    spawn(setSystemProxy(false));
    // Emptied before the kill, so the exit watcher knows this end was wanted.
    if (const auto process = std::exchange(m_state.coreProcess, nullptr)) {
        // The tunnel is down from here on, whatever the status still says.
        updateGuard();
        co_await m_deps.platform.cores->stop(process);
    }
    if (!attemptCurrent(owner))
        co_return;
    co_await killOrphanCores();
}

QCoro::Task<> DesktopVpn::disconnect()
{
    // The intent first: a loop whose connect ends here must already see that it has been
    // stopped.
    const quint64 intent = beginIntent(false);
    ++m_state.connectGeneration;
    liftTraffic();
    clearHealCounters();
    co_await stopCore();
    // A newer action during the stop has published its own status.
    if (intentCurrent(intent))
        setStatus(status::kDisconnected);
}

QCoro::Task<> DesktopVpn::restart()
{
    const quint64 intent = beginIntent(true);
    ++m_state.connectGeneration;
    clearHealCounters();
    // From the old core's end on, nothing may leave outside the tunnel until the new one is up.
    if (m_state.coreProcess)
        co_await holdTraffic();
    if (!intentCurrent(intent))
        co_return;
    co_await stopCore();
    if (!intentCurrent(intent))
        co_return;
    setStatus(status::kDisconnected);
    const bool current = co_await m_state.reconnectGeneration.pause(m_deps.clock, kRestartPause, intent);
    if (!current)
        co_return;
    // Nothing to connect to any more: it stays off, as the service's connect would refuse.
    QStringList links = m_deps.linksToConnect();
    if (links.isEmpty()) {
        m_state.intentOn = false;
        liftTraffic();
        co_return;
    }
    co_await connectAttempt(std::move(links));
}

void DesktopVpn::clearHealCounters()
{
    m_state.heal.healBypass = false;
    m_state.heal.healCount = 0;
    m_state.heal.reviveCount = 0;
    m_state.heal.unansweredPasses = 0;
}

void DesktopVpn::shutDown()
{
    stopStatsPoll();
    ++m_state.reconnectGeneration;
    ++m_state.connectGeneration;
    // The program's end is an off, whatever the intent: nothing stays held behind it.
    m_state.intentOn = false;
    liftTraffic();
    m_deps.platform.proxy->close();
}

QCoro::Task<> DesktopVpn::holdTraffic()
{
    m_state.ownRestartHold = true;
    if (m_state.guardHeld)
        co_return;
    m_state.guardHeld = true;
    co_await m_deps.platform.guard->hold();
}

void DesktopVpn::liftTraffic()
{
    m_state.ownRestartHold = false;
    updateGuard();
}

void DesktopVpn::killSwitchChanged()
{
    m_state.killSwitch = killswitch::isOn(m_deps.preferences);
    updateGuard();
}

bool DesktopVpn::killSwitchHolds() const
{
    const bool tunnelUp = m_state.coreProcess && m_deps.values.status.value() == status::kConnected;
    return m_state.intentOn && m_state.killSwitch && !tunnelUp;
}

void DesktopVpn::updateGuard()
{
    const bool killSwitch = killSwitchHolds();
    if (killSwitch || m_state.ownRestartHold) {
        // Not waited for: nothing the kill switch guards is about to go down this instant, and
        // a restart that needs the block in place first awaits holdTraffic instead.
        if (!std::exchange(m_state.guardHeld, true))
            spawn(m_deps.platform.guard->hold());
    } else if (std::exchange(m_state.guardHeld, false)) {
        m_deps.platform.guard->lift();
    }
    m_deps.values.blockedUntilTunnel.set(killSwitch);
}

QCoro::Task<> DesktopVpn::cleanupStale()
{
    co_await killOrphanCores();
    co_await removeStaleTunAdapters(false);
    co_await setSystemProxy(false);
}

void DesktopVpn::watchCoreExit(
    const ChildProcess* process, quint64 generation, const std::shared_ptr<CoreLogSink>& sink, int exitCode)
{
    sink->close();
    // A core that stopCore ended was already cleaned up there. Only the recorded core's own
    // end touches the shared state: by the time a stopped core's exit is noticed, a newer
    // core may be running with its own poll and proxy.
    if (m_state.coreProcess.get() != process)
        return;
    stopStatsPoll();
    m_deps.values.speed.set(zeroSpeed());
    spawn(setSystemProxy(false));

    m_state.coreProcess.reset();
    setStatus(status::kDisconnected);
    dbg(QStringLiteral("core=EXIT code=%1").arg(exitCode));
    if (m_state.connectGeneration != generation)
        return;
    spawn(revive(generation));
}

QCoro::Task<bool> DesktopVpn::pauseWithin(quint64 generation, std::chrono::milliseconds duration)
{
    co_return co_await m_state.connectGeneration.pause(m_deps.clock, duration, generation);
}

QCoro::Task<> DesktopVpn::revive(quint64 generation)
{
    co_await holdTraffic();
    if (m_state.connectGeneration != generation)
        co_return;
    // Every way out that starts no connect gives the network back; a connect lifts at its end.
    struct LiftUnlessSuperseded {
        DesktopVpn& vpn;
        quint64 generation;
        ~LiftUnlessSuperseded()
        {
            if (vpn.m_state.connectGeneration == generation)
                vpn.liftTraffic();
        }
    } liftOnReturn { *this, generation };
    const bool possible = co_await canReconnect();
    if (!possible)
        co_return;
    const Instant now = m_deps.clock.now();
    if (m_state.lastReviveAt && now - *m_state.lastReviveAt < kReviveSpacing) {
        dbg(QStringLiteral("core=REVIVE_SKIP (слишком часто)"));
        co_return;
    }
    if (m_state.heal.reviveCount >= kMaxRevives) {
        dbg(QStringLiteral("core=REVIVE_GIVEUP после %1 попыток").arg(m_state.heal.reviveCount));
        co_return;
    }
    ++m_state.heal.reviveCount;
    m_state.lastReviveAt = now;
    dbg(QStringLiteral("core=REVIVE попытка %1").arg(m_state.heal.reviveCount));

    const bool current = co_await pauseWithin(generation, kReviveDelay);
    if (!current)
        co_return;
    QString failure;
    try {
        co_await reconnectWithRetry(QStringLiteral("core=REVIVE"));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    if (!failure.isNull())
        dbg(QStringLiteral("core=REVIVE_FAIL ") + failure);
}
