#include "engine/desktop_vpn.h"

#include "engine/engine_constants.h"

#include <exception>
#include <utility>

using namespace engine;

QCoro::Task<bool> DesktopVpn::canReconnect()
{
    co_return !m_state.connectSource.isEmpty() && !m_deps.linksToConnect().isEmpty();
}

QCoro::Task<> DesktopVpn::reconnectWithRetry(QString tag)
{
    const quint64 intent = m_state.reconnectGeneration.value();
    // A loop of an earlier intent ends at its next wait; leaving the tunnel to it would leave
    // this intent's heal in "CONNECTING" without a core.
    while (m_state.reconnectRunning && m_state.reconnectIntent != intent) {
        const auto ended = m_state.loopEnded;
        co_await OneShot::wait(ended);
        if (!intentCurrent(intent))
            co_return;
    }
    if (m_state.reconnectRunning)
        co_return; // the running loop of this intent does the work
    m_state.reconnectRunning = true;
    m_state.reconnectIntent = intent;
    std::exception_ptr failure;
    try {
        co_await reconnectLoop(std::move(tag), intent);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on every way out, a failure included, before a waiting loop hears of the end.
    m_state.reconnectRunning = false;
    std::exchange(m_state.loopEnded, OneShot::create())->set();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DesktopVpn::reconnectLoop(QString tag, quint64 intent)
{
    const auto tunnelUp
        = [this] { return m_state.coreProcess && m_deps.values.status.value() == status::kConnected; };

    for (int attempt = 1; attempt <= kReconnectAttempts; ++attempt) {
        if (!intentCurrent(intent) || tunnelUp())
            co_return;
        const bool possible = co_await canReconnect();
        if (!possible) {
            dbg(tag + QStringLiteral("=NO_SOURCE (ни подписки, ни своего ключа)"));
            co_return;
        }
        co_await connectAttempt(m_deps.linksToConnect());
        // The user's action during this connect ended it: no verdict on it, no pause after it.
        if (!intentCurrent(intent))
            co_return;
        if (tunnelUp()) {
            dbg(tag + QStringLiteral("=DONE попытка %1").arg(attempt));
            co_return;
        }
        dbg(tag
            + QStringLiteral("=RETRY попытка %1 не поднялась, жду %2 с")
                  .arg(attempt)
                  .arg(kReconnectPauseSeconds));
        // A user's action ends the pause at once, so the loop never outlives it.
        co_await m_state.reconnectGeneration.pause(
            m_deps.clock, std::chrono::seconds(kReconnectPauseSeconds), intent);
    }
    // A user's action during the last pause ends the loop as silently as one during any other.
    if (!intentCurrent(intent))
        co_return;
    dbg(tag + QStringLiteral("=GIVEUP после %1 попыток").arg(kReconnectAttempts));
}
