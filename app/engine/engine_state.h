#pragma once

#include "core/clock.h"
#include "core/process_runner.h"

#include <QString>

#include <memory>
#include <optional>

// The engine's process-wide variables, shared by the supervisor, the system-proxy and
// adapter hygiene, the statistics poll with its healing, and the reconnect loop. Everything
// runs on the one event loop: plain fields, no locks.
struct EngineState {
    // Supervisor.
    // Raised by every connect and every disconnect; a connect (and its exit watcher) whose
    // remembered value differs has been superseded and publishes nothing.
    quint64 connectGeneration = 0;
    // Raised by every disconnect; the reconnect loop stops when it changes.
    quint64 reconnectGeneration = 0;
    // The core that proved ready; emptied by stopCore and by the exit watcher.
    std::shared_ptr<ChildProcess> coreProcess;
    // "tarn" from the first connect on, never emptied; empty means no connect yet.
    QString connectSource;
    // Forces the TLS-fragment bypass at the next connect; set by healing, cleared by disconnect.
    bool healBypass = false;
    qint64 healCount = 0; // heal rounds since the last reset
    qint64 reviveCount = 0; // core revives since the last reset
    std::optional<Instant> lastReviveAt; // never cleared
    // The one-second statistics poll; cancelled (reset) whenever the core stops or exits.
    std::unique_ptr<PeriodicTimer> statsTimer;

    // System proxy: the state last requested, set before anything can fail.
    bool proxyWanted = false;

    // Reconnect loop: true while one runs.
    bool reconnectRunning = false;

    // Statistics poll and healing. The poll resets its per-poll counters when it starts.
    qint64 lastDownTotal = 0;
    qint64 lastUpTotal = 0;
    qint64 probeDownTotal = 0;
    qint64 probeUpTotal = 0;
    qint64 failCount = 0;
    qint64 tickCount = 0;
    bool proxySuspended = false;
    qint64 healthyStreak = 0; // survives poll restarts
    bool healRunning = false;
    std::optional<Instant> lastHealAt; // never cleared
    // Added to the configuration builder's node rotation, so each heal starts on another
    // server first. Never reset.
    qint64 nodeShift = 0;
};
