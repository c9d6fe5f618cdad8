#pragma once

#include "core/clock.h"
#include "core/generation.h"
#include "core/process_runner.h"
#include "engine/tunnel_control.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

// The supervisor's process-wide variables, shared with the reconnect loop (the statistics poll
// keeps its own per-poll counters). Everything runs on the one event loop: plain fields, no
// locks.
struct EngineState {
    // Raised by every connect and every disconnect; a connect (and its exit watcher, revive,
    // poll verdicts and heal pass) whose remembered value differs has been superseded and
    // publishes nothing.
    Generation connectGeneration;
    // Raised by every disconnect; the reconnect loop stops when it changes, its pause too.
    Generation reconnectGeneration;
    // The core that proved ready; emptied by stopCore and by the exit watcher.
    std::shared_ptr<ChildProcess> coreProcess;
    // The control interface's secret in the configuration that core was started with.
    std::string controlSecret;
    // "tarn" from the first connect on, never emptied; empty means no connect yet.
    QString connectSource;
    // healBypass (forces the TLS-fragment bypass at the next connect), healCount,
    // reviveCount and nodeShift, shared with the heal ladder. disconnect clears the first three.
    HealCounters heal;
    std::optional<Instant> lastReviveAt; // never cleared
    // The share links the last connect was given, in the order the configuration numbers its
    // nodes: the heal ladder's round is sized by them, the latency readings named by them.
    QStringList links;

    // System proxy: the state last requested, set before anything can fail.
    bool proxyWanted = false;

    // Reconnect loop: true while one runs.
    bool reconnectRunning = false;
};
