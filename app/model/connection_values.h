#pragma once

#include "core/observable.h"
#include "model/server_latency.h"
#include "model/start_failure.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

// Throughput in bytes per second: [download, upload]. Held by pointer so that every newly
// built list notifies listeners, even when its numbers equal the old ones.
using SpeedPair = std::array<qint64, 2>;
using Speed = std::shared_ptr<const SpeedPair>;

namespace status {
inline const QString kConnected = QStringLiteral("CONNECTED");
inline const QString kConnecting = QStringLiteral("CONNECTING");
inline const QString kDisconnected = QStringLiteral("DISCONNECTED");
} // namespace status

// The one shared [0, 0] that the resetting writers store again.
const Speed& zeroSpeed();
Speed makeSpeed(qint64 download, qint64 upload);

// The process-wide connection values: what the engine makes, what the screen shows.
struct ConnectionValues {
    Observable<QString> status { status::kDisconnected };
    Observable<Speed> speed { zeroSpeed() };
    Observable<bool> bypassOn { false };
    // True from the moment a core proves ready until the first live probe through it (or its
    // stop): "CONNECTED" then only means that the core runs, not yet that traffic passes.
    Observable<bool> awaitingProbe { false };
    // Raised each time the heal ladder gave up because no server answered on any of its
    // restarts; the screen tells the user once per raise.
    Observable<qint64> nothingAnswered { 0 };
    // True while the kill switch holds the machine's traffic back: the user's on stands and
    // the tunnel is not up (connecting, dead, healing, between reconnects, or given up). The
    // status line says so, and the power button's press is then the off that lifts it.
    Observable<bool> blockedUntilTunnel { false };
    // The core's latency measurements; read only while latencyWanted (the screen shows them).
    Observable<Latencies> latency { nullptr };
    Observable<bool> latencyWanted { false };
    // Why the latest connect ended without a tunnel, when the start itself failed; emptied by
    // every connect. The screen and tarnctl read it once a connect returns.
    Observable<std::optional<StartFailure>> startFailure { std::nullopt };
};
