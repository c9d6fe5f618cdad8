#include "startup/platform_wake_events.h"

#include "core/log_categories.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#ifdef _WIN32
#include <windows.h>
#else
#include "startup/logind_names.h"
#endif

PlatformWakeEvents::PlatformWakeEvents(std::function<void(SystemEvent)> deliver)
    : m_deliver(std::move(deliver))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

PlatformWakeEvents::~PlatformWakeEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void PlatformWakeEvents::watchReachability()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCWarning(lcStartup) << "no reachability backend: a network change is noticed at the next probe";
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, &m_connections,
        [this](QNetworkInformation::Reachability reachability) {
            if (reachability == QNetworkInformation::Reachability::Online)
                m_deliver(SystemEvent::NetworkChanged);
        });
}

#ifndef _WIN32
void PlatformWakeEvents::watchSleep(QDBusConnection bus)
{
    m_sleep = std::make_unique<LogindSleepWatch>(std::move(bus), m_deliver);
}

LogindSleepWatch::LogindSleepWatch(QDBusConnection bus, std::function<void(SystemEvent)> deliver)
    : m_deliver(std::move(deliver))
{
    // Without a bus the shutdown lock has already said so; a resume is then noticed at the
    // next probe.
    if (bus.isConnected())
        bus.connect(logind::kService, logind::kPath, logind::kManager, QStringLiteral("PrepareForSleep"),
            this, SLOT(onPrepareForSleep(bool)));
}

void LogindSleepWatch::onPrepareForSleep(bool coming)
{
    m_deliver(coming ? SystemEvent::Suspending : SystemEvent::Resumed);
}
#endif

bool PlatformWakeEvents::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(eventType);
    Q_UNUSED(result);
#ifdef _WIN32
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_POWERBROADCAST) {
        // PBT_APMRESUMEAUTOMATIC comes with every resume; PBT_APMRESUMESUSPEND follows it only
        // when a user is there, and would count the same resume twice.
        if (msg->wParam == PBT_APMSUSPEND)
            m_deliver(SystemEvent::Suspending);
        else if (msg->wParam == PBT_APMRESUMEAUTOMATIC)
            m_deliver(SystemEvent::Resumed);
    }
#else
    Q_UNUSED(message);
#endif
    // Qt and the system still get every message.
    return false;
}
