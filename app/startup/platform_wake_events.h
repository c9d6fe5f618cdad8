#pragma once

#include "engine/stats_poll.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

// The system's notices that the tunnel may have died under the program: a suspend and the
// resume after it (Windows: WM_POWERBROADCAST, which reaches top-level windows only), and a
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

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(SystemEvent)> m_deliver;
    QObject m_connections; // context of the reachability signal, gone with this
};
