#include "startup/platform_session_end.h"

#include "service/network_restore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#else
#include "core/posix_signal_notifier.h"
#include "core/spawn.h"
#include "startup/logind_inhibitor.h"

#include <QDBusConnection>
#endif

namespace {

using namespace std::chrono_literals;

// The process may be killed as soon as the session-end handler returns, so the restore's
// own coroutines have to run from inside it.
void runEventLoopUntil(const std::shared_ptr<OneShot>& done, std::chrono::milliseconds limit)
{
    if (done->isSet())
        return;
    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(20ms);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done->isSet() || deadline.hasExpired())
            loop.quit();
    });
    check.start();
    loop.exec();
}

#ifndef _WIN32
QCoro::Task<> endOnceRestored(std::shared_ptr<OneShot> restored, std::function<void()> endProgram)
{
    co_await OneShot::wait(restored);
    endProgram();
}
#endif

} // namespace

PlatformSessionEnd::PlatformSessionEnd(
    std::function<QCoro::Task<bool>()> restoreNetwork, std::function<void()> endProgram)
{
    m_sessionEnd = std::make_unique<SessionEnd>(SessionEnd::Parts {
        .restoreNetwork = std::move(restoreNetwork),
#ifdef _WIN32
        .holdShutdown =
            [this](const QString& reason) {
                if (m_window)
                    ShutdownBlockReasonCreate(
                        static_cast<HWND>(m_window), reinterpret_cast<LPCWSTR>(reason.utf16()));
            },
        .releaseShutdown =
            [this] {
                if (m_window)
                    ShutdownBlockReasonDestroy(static_cast<HWND>(m_window));
            },
#else
        // logind's lock is held from the start and given back by the lock itself.
        .holdShutdown = [](const QString&) {},
        .releaseShutdown = [] {},
#endif
        .waitInPlace = runEventLoopUntil,
        .limit = network_restore::kLimit,
    });
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, &m_connections,
            [this](QSessionManager&) { m_sessionEnd->coming(); });
    }
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &m_connections,
        [this] { m_sessionEnd->happening(); });
    QCoreApplication::instance()->installNativeEventFilter(this);
#ifndef _WIN32
    m_endProgram = std::move(endProgram);
    m_logind = LogindInhibitor::forSessionEnd(QDBusConnection::systemBus(), *m_sessionEnd);
    m_stopSignals
        = std::make_unique<PosixSignalNotifier>(std::initializer_list<int> { SIGTERM, SIGHUP, SIGINT },
            [this] { spawn(endOnceRestored(m_sessionEnd->coming(), m_endProgram)); });
#else
    Q_UNUSED(endProgram);
#endif
}

PlatformSessionEnd::~PlatformSessionEnd()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool PlatformSessionEnd::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(eventType);
    Q_UNUSED(result);
#ifdef _WIN32
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_QUERYENDSESSION) {
        if (!m_window)
            m_window = msg->hwnd;
        m_sessionEnd->coming();
    } else if (msg->message == WM_ENDSESSION) {
        if (msg->wParam)
            m_sessionEnd->happening();
        else
            m_sessionEnd->calledOff();
    }
#else
    Q_UNUSED(message);
#endif
    // Qt still handles every message itself (its commit-data request, aboutToQuit).
    return false;
}
