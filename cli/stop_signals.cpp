#include "stop_signals.h"

#ifdef _WIN32

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace {

// The console runs its control handler on a thread of its own; the call is posted to the
// event loop's thread, which is also where the instance goes.
std::function<void()>* g_onStop = nullptr;
// Set when the instance goes, that is once the stop it asked for has run to its end. Never
// closed: a closing console's handler may still be waiting on it while the process ends.
HANDLE g_finished = nullptr;
// Windows ends the process itself a few seconds after a close, sign-out or shutdown event;
// this only bounds the wait should it not.
constexpr DWORD kHoldLimitMs = 25000;

BOOL WINAPI onConsoleControl(DWORD type)
{
    const bool processEnds
        = type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && !processEnds)
        return FALSE;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (g_onStop)
                (*g_onStop)();
        },
        Qt::QueuedConnection);
    // After a console close the process is ended as soon as this handler returns: it waits
    // until the disconnect has switched the system proxy off.
    if (processEnds && g_finished)
        WaitForSingleObject(g_finished, kHoldLimitMs);
    return TRUE;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop)
    : m_onStop(std::move(onStop))
{
    g_onStop = &m_onStop;
    if (!g_finished)
        g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ResetEvent(g_finished);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    g_onStop = nullptr;
    if (g_finished)
        SetEvent(g_finished);
}

#else

#include <csignal>

StopSignals::StopSignals(std::function<void()> onStop)
    : m_onStop(std::move(onStop))
    // SIGHUP: the terminal closed, or the session ended; the network is switched back all the
    // same.
    , m_signals({ SIGINT, SIGTERM, SIGHUP }, [this] {
        if (m_onStop)
            m_onStop();
    })
{
}

StopSignals::~StopSignals() = default;

#endif
