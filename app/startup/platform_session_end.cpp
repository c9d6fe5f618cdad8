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

#ifdef _WIN32
const wchar_t kHiddenWindowClass[] = L"TarnSessionEndWindow";

LRESULT CALLBACK hiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* owner = reinterpret_cast<PlatformSessionEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner && (message == WM_QUERYENDSESSION || message == WM_ENDSESSION)) {
        owner->onSessionMessage(window, message, wParam != 0);
        // Yes, the session may end: the restore runs meanwhile, under the hold reason.
        return message == WM_QUERYENDSESSION ? TRUE : 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Never shown: it only receives what Windows sends every top-level window.
HWND createHiddenWindow(PlatformSessionEnd* owner)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = hiddenWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kHiddenWindowClass;
    RegisterClassExW(&windowClass); // fails harmlessly when the class is already there
    const HWND window = CreateWindowExW(
        0, kHiddenWindowClass, L"TARN VPN", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return window;
}
#else
QCoro::Task<> endOnceRestored(std::shared_ptr<OneShot> restored, std::function<void()> endProgram)
{
    co_await OneShot::wait(restored);
    endProgram();
}
#endif

} // namespace

PlatformSessionEnd::PlatformSessionEnd(
    std::function<QCoro::Task<bool>()> restoreNetwork, std::function<void()> endProgram, Window window)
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
#ifdef _WIN32
    Q_UNUSED(endProgram);
    if (window == Window::Hidden)
        m_hiddenWindow = createHiddenWindow(this);
#else
    // A program without windows (tarnctl) answers the stop signals itself.
    if (window == Window::Application) {
        m_endProgram = std::move(endProgram);
        m_logind = LogindInhibitor::forSessionEnd(QDBusConnection::systemBus(), *m_sessionEnd);
        m_stopSignals
            = std::make_unique<PosixSignalNotifier>(std::initializer_list<int> { SIGTERM, SIGHUP, SIGINT },
                [this] { spawn(endOnceRestored(m_sessionEnd->coming(), m_endProgram)); });
    }
#endif
}

PlatformSessionEnd::~PlatformSessionEnd()
{
#ifdef _WIN32
    if (m_hiddenWindow)
        DestroyWindow(static_cast<HWND>(m_hiddenWindow));
#endif
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

#ifdef _WIN32
void PlatformSessionEnd::onSessionMessage(void* window, unsigned message, bool flag)
{
    if (message == WM_QUERYENDSESSION) {
        if (!m_window)
            m_window = window;
        m_sessionEnd->coming();
    } else if (message == WM_ENDSESSION) {
        // A forced end sends no WM_QUERYENDSESSION: the restore starts here then.
        if (flag)
            m_sessionEnd->endsNow();
        else
            m_sessionEnd->calledOff();
    }
}
#endif

bool PlatformSessionEnd::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(eventType);
    Q_UNUSED(result);
#ifdef _WIN32
    const MSG* msg = static_cast<const MSG*>(message);
    // The hidden window's messages are its own procedure's.
    const bool sessionMessage = msg->message == WM_QUERYENDSESSION || msg->message == WM_ENDSESSION;
    if (sessionMessage && msg->hwnd != static_cast<HWND>(m_hiddenWindow))
        onSessionMessage(msg->hwnd, msg->message, msg->wParam != 0);
#else
    Q_UNUSED(message);
#endif
    // Qt still handles every message itself (its commit-data request, aboutToQuit).
    return false;
}
