#pragma once

#include "core/one_shot.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Holds a sign-out, restart or shutdown of the machine until the VPN is off and the system
// proxy restored: otherwise the proxy stays in the registry, and after the next start of
// Windows browsers have no network until the program runs again.
//
// The platform reports the end in two steps: it is coming (Windows' WM_QUERYENDSESSION, Qt's
// commit-data request), then it happens (WM_ENDSESSION, Qt's aboutToQuit), after which the
// process is killed as soon as the handler returns. So the restore starts at the first step,
// with the shutdown held under a reason the user sees, and the second step does not return
// before it has finished or the time is up.
class SessionEnd {
public:
    struct Parts {
        // The VPN off and the proxy switch-off landed; answers whether in time.
        std::function<QCoro::Task<bool>()> restoreNetwork;
        // Shows the reason on the shutdown screen and asks the system to wait.
        std::function<void(const QString& reason)> holdShutdown;
        std::function<void()> releaseShutdown;
        // Runs the event loop in place until `done` is set or `limit` has passed.
        std::function<void(std::shared_ptr<OneShot> done, std::chrono::milliseconds limit)> waitInPlace;
        std::chrono::milliseconds limit;
    };

    explicit SessionEnd(Parts parts);

    // The end is coming: starts the restore (unless one is running) and holds the shutdown.
    // Answers the flag the restore raises when it has ended.
    std::shared_ptr<OneShot> coming();
    // The program goes now (Qt's aboutToQuit): returns once the restore that coming() started
    // has finished or the limit passed; at once when no end was announced (the program's own
    // ways out pass here too and have nothing to restore).
    void happening();
    // The session ends now (WM_ENDSESSION with TRUE): as happening(), but an end that was
    // never announced (a forced one sends no WM_QUERYENDSESSION) starts the restore here.
    void endsNow();
    // The end was called off: the shutdown is no longer held (the VPN stays off).
    void calledOff();

private:
    QCoro::Task<> restore();

    std::shared_ptr<OneShot> start();
    void release();

    Parts m_parts;
    std::shared_ptr<OneShot> m_restored;
    bool m_held = false;
    // From the restore's start until the end is called off: the end's later messages (every
    // top-level window gets them) start nothing new.
    bool m_ending = false;
    // The running restore was waited for to the limit once: the later messages of the same
    // end pass at once instead of holding the session another full limit each.
    bool m_waitedOut = false;
};

inline const QString kShutdownHoldReason = QStringLiteral("TARN VPN возвращает настройки сети");
