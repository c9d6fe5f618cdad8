#pragma once

#include "core/preferences.h"

#include <QCoroTask>

// Remembers the local port of the tunnel probe, restored once from the preferences store.
// Nothing reads the port yet; the key and its range are kept for the hosts that do.
class TunnelProbe {
public:
    explicit TunnelProbe(const Preferences& preferences)
        : m_preferences(preferences)
    {
    }

    // Reads "tunnel_probe_port" unless a port is already remembered, and keeps it only when
    // it lies in 1..65535. A failing store leaves the port as it was.
    QCoro::Task<> restorePort();

    // 0 while none is remembered.
    int port() const { return m_port; }

private:
    const Preferences& m_preferences;
    int m_port = 0;
};
