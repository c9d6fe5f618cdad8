#pragma once

#include "engine/stats_poll.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>
#include <memory>

#ifndef _WIN32
#include <QDBusConnection>

// logind's sleep announcement (PrepareForSleep), delivered as the suspend and the resume.
class LogindSleepWatch final : public QObject {
    Q_OBJECT
public:
    LogindSleepWatch(QDBusConnection bus, std::function<void(SystemEvent)> deliver);

private Q_SLOTS:
    void onPrepareForSleep(bool coming);

private:
    std::function<void(SystemEvent)> m_deliver;
};
#endif

// The system's notices that the tunnel may have died under the program: a suspend and the
// resume after it (Windows: WM_POWERBROADCAST, which reaches top-level windows only; elsewhere
// logind's announcement on the system bus), and a
// change of the network's reachability (Qt's QNetworkInformation, where the system has a
// backend for it). Only a change to "online" counts: losing the network is no reason to burn
// through the servers. Lives as long as the application object.
class PlatformWakeEvents final : public QAbstractNativeEventFilter {
public:
    explicit PlatformWakeEvents(std::function<void(SystemEvent)> deliver);
    ~PlatformWakeEvents() override;
    PlatformWakeEvents(const PlatformWakeEvents&) = delete;
    PlatformWakeEvents& operator=(const PlatformWakeEvents&) = delete;

    // Loads the reachability backend; a start-up step after the window, since it asks the
    // system's network service over its bus. Without a backend only the power notices count.
    void watchReachability();
#ifndef _WIN32
    // Listens for logind's sleep announcement on the bus (the system bus in the program).
    void watchSleep(QDBusConnection bus);
#endif

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(SystemEvent)> m_deliver;
    QObject m_connections; // context of the reachability signal, gone with this
#ifndef _WIN32
    std::unique_ptr<LogindSleepWatch> m_sleep;
#endif
};
