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

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <system_error>

namespace {

// SIGHUP: the terminal closed, or the session ended; the network is switched back all the same.
constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP };

int g_pipe[2] = { -1, -1 };
struct sigaction g_previous[std::size(kSignals)];

void onSignal(int)
{
    // Only async-signal-safe calls here; errno belongs to the interrupted code.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop)
    : m_onStop(std::move(onStop))
{
    // Non-blocking both ways: a burst of signals must neither block the handler on a full
    // pipe nor the loop on an empty one.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot watch for stop signals");
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void StopSignals::drain()
{
    char bytes[64];
    bool any = false;
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && m_onStop)
        m_onStop();
}

#endif
