#pragma once

#ifndef _WIN32

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class SessionEnd;

// Holds logind's delay lock on shutdown and sleep, so that a shutdown waits for the network
// restore: logind announces it (PrepareForShutdown true) and then waits until every delay
// lock's descriptor is closed, at most its InhibitDelayMaxSec (5 s unless changed). The lock
// is taken at once and again whenever an announced shutdown is called off; sleep needs no
// restore, so its announcement gives the lock back at once and the wake-up takes a new one.
// Without a system bus, or without logind on it, the program runs without the lock and one
// warning says so.
class LogindInhibitor final : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> shutdownComing;
        std::function<void()> shutdownCalledOff;
    };

    LogindInhibitor(QDBusConnection bus, Handlers handlers);
    ~LogindInhibitor() override;

    // The lock for a session end: an announced shutdown starts its restore and gives the
    // lock back once the restore has ended; one called off lets the hold go.
    static std::unique_ptr<LogindInhibitor> forSessionEnd(QDBusConnection bus, SessionEnd& sessionEnd);

    bool holdsLock() const { return m_lock >= 0; }
    // The restore has ended: the shutdown may go on.
    void release();

private Q_SLOTS:
    void onPrepareForShutdown(bool coming);
    void onPrepareForSleep(bool coming);

private:
    void takeLock();

    QDBusConnection m_bus;
    Handlers m_handlers;
    int m_lock = -1; // our own copy of the descriptor: the only one once the reply is gone
    bool m_asking = false;
    bool m_warned = false;
};

#endif
