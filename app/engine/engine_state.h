#pragma once

#include "core/clock.h"
#include "core/generation.h"
#include "core/one_shot.h"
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
    // The intent: the serial of the user's last action (connect, disconnect, restart), one
    // for the whole program, raised by nothing the engine does by itself. The wish it stands
    // for (off, or on with the store's links and the toggles of the moment) is read where it
    // is acted on; what runs on behalf of an intent (the restart's pause, a heal pass's
    // reconnect, a revive, a reconnect loop) ends at its next wait once the intent has moved
    // on. Waits taken on it end at once when it moves on.
    Generation reconnectGeneration;
    // Raised by every connect attempt (the user's and the reconnect loop's) and every
    // disconnect: a connect (and its exit watcher, revive, poll verdicts and heal pass) whose
    // remembered value differs has been superseded and publishes nothing. It moves whenever
    // the intent does, and also within one intent.
    Generation connectGeneration;
    // The core that proved ready; emptied by stopCore and by the exit watcher. A superseded
    // connect never touches it: it ends only the core it started, by its process id.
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

    // The user's wish behind the intent: on from the user's connect or restart, off from the
    // user's off (and a restart with nothing to connect to, and the program's end).
    bool intentOn = false;
    // The user's kill switch, read at every user action and whenever the user turns it.
    bool killSwitch = false;
    // The traffic guard. ownRestartHold: the engine itself has the tunnel down (a restart, a
    // heal, a revive) until the connect after it ends; guardHeld: the platform's block is held,
    // for that or for the kill switch, from a hold to its lift.
    bool ownRestartHold = false;
    bool guardHeld = false;

    // Reconnect loop: true while one runs, with the intent it began under; loopEnded is
    // raised when it ends, for a newer intent's loop that waits for it.
    bool reconnectRunning = false;
    quint64 reconnectIntent = 0;
    std::shared_ptr<OneShot> loopEnded = OneShot::create();
};
