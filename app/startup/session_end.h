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
    // The end happens now: returns once the restore that coming() started has finished or
    // the limit passed; at once when no end was announced.
    void happening();
    // The end was called off: the shutdown is no longer held (the VPN stays off).
    void calledOff();

private:
    QCoro::Task<> restore();

    Parts m_parts;
    std::shared_ptr<OneShot> m_restored;
    bool m_held = false;
};

inline const QString kShutdownHoldReason = QStringLiteral("TARN VPN возвращает настройки сети");
