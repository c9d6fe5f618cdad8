#include "service/tunnel_probe.h"

#include "core/failure_text.h"
#include "core/log_categories.h"

namespace {
const QString kPortKey = QStringLiteral("tunnel_probe_port");
}

QCoro::Task<> TunnelProbe::restorePort()
{
    if (m_port >= 1)
        co_return;
    try {
        const qint64 stored = m_preferences.integer(kPortKey).value_or(0);
        if (stored >= 1 && stored <= 65535)
            m_port = static_cast<int>(stored);
    } catch (const PreferencesError&) {
        // The port is optional; a store that cannot be read just leaves it unset.
        qCWarning(lcBridge).noquote() << "reading the probe port failed:" << failureText();
    }
}
