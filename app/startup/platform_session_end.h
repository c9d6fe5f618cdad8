#pragma once

#include "startup/session_end.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

class LogindInhibitor;
class PosixSignalNotifier;

// Feeds the platform's session-end notices to a SessionEnd: Qt's commit-data request and
// aboutToQuit everywhere; on Windows the session-end messages themselves, whose window also
// carries the shutdown's hold reason; elsewhere logind's shutdown announcement on the system
// bus, and the signals a session's end, a service manager or a terminal sends (SIGTERM, SIGHUP,
// SIGINT), which restore the network and end the program. Lives as long as the application
// object.
//
// Windows sends those messages to top-level windows only, and a process that has loaded
// user32 (every Qt program) no longer gets the console's sign-out and shutdown events: a
// program without a window of its own (tarnctl) asks for a hidden one.
class PlatformSessionEnd final : public QAbstractNativeEventFilter {
public:
    enum class Window {
        Application, // the program's own top-level windows get the messages
        Hidden, // a program without windows: a hidden one of its own gets them, and it answers
                // the stop signals itself
    };
    // restoreNetwork as SessionEnd::Parts has it; endProgram ends the program once a stop
    // signal's restore is over. The rest is the platform's.
    PlatformSessionEnd(std::function<QCoro::Task<bool>()> restoreNetwork, std::function<void()> endProgram,
        Window window = Window::Application);
    ~PlatformSessionEnd() override;
    PlatformSessionEnd(const PlatformSessionEnd&) = delete;
    PlatformSessionEnd& operator=(const PlatformSessionEnd&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

#ifdef _WIN32
    // WM_QUERYENDSESSION and WM_ENDSESSION, from the filter or the hidden window.
    void onSessionMessage(void* window, unsigned message, bool flag);
#endif

private:
    std::unique_ptr<SessionEnd> m_sessionEnd;
    QObject m_connections; // context of the application signals, gone with this
#ifdef _WIN32
    void* m_window = nullptr; // the window that got the session-end message
    void* m_hiddenWindow = nullptr;
#else
    std::function<void()> m_endProgram;
    std::unique_ptr<LogindInhibitor> m_logind;
    std::unique_ptr<PosixSignalNotifier> m_stopSignals;
#endif
};
