#include "engine/desktop_vpn.h"

#include "engine/engine_constants.h"

using namespace engine;

namespace {

// Clears the loop's flag on every way out, a failure included.
struct RunningFlag {
    bool& flag;
    ~RunningFlag() { flag = false; }
};

} // namespace

QCoro::Task<bool> DesktopVpn::canReconnect()
{
    co_return !m_state.connectSource.isEmpty() && !m_deps.linksToConnect().isEmpty();
}

QCoro::Task<> DesktopVpn::reconnectWithRetry(QString tag)
{
    if (m_state.reconnectRunning)
        co_return;
    m_state.reconnectRunning = true;
    const RunningFlag running { m_state.reconnectRunning };
    const quint64 generation = m_state.reconnectGeneration.value();
    const auto tunnelUp
        = [this] { return m_state.coreProcess && m_deps.values.status.value() == status::kConnected; };

    for (int attempt = 1; attempt <= kReconnectAttempts; ++attempt) {
        if (m_state.reconnectGeneration != generation || tunnelUp())
            co_return;
        const bool possible = co_await canReconnect();
        if (!possible) {
            dbg(tag + QStringLiteral("=NO_SOURCE (ни подписки, ни своего ключа)"));
            co_return;
        }
        co_await connect(m_deps.linksToConnect());
        // The user's off during this connect ended it: no verdict on it, no pause after it.
        if (m_state.reconnectGeneration != generation)
            co_return;
        if (tunnelUp()) {
            dbg(tag + QStringLiteral("=DONE попытка %1").arg(attempt));
            co_return;
        }
        dbg(tag
            + QStringLiteral("=RETRY попытка %1 не поднялась, жду %2 с")
                  .arg(attempt)
                  .arg(kReconnectPauseSeconds));
        // A disconnect ends the pause at once, so the flag never outlives the user's off.
        co_await m_state.reconnectGeneration.pause(
            m_deps.clock, std::chrono::seconds(kReconnectPauseSeconds), generation);
    }
    // A disconnect during the last pause ends the loop as silently as one during any other.
    if (m_state.reconnectGeneration != generation)
        co_return;
    dbg(tag + QStringLiteral("=GIVEUP после %1 попыток").arg(kReconnectAttempts));
}
