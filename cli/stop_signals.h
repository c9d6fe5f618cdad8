#pragma once

#include "core/posix_signal_notifier.h"

#include <functional>

// Turns the requests to stop that a terminal or a service manager sends (SIGINT, SIGTERM and
// SIGHUP; Ctrl+C, Ctrl+Break and closing the console on Windows) into a call on the event
// loop's thread. Windows gives the sign-out and shutdown events only to consoles of programs
// that have not loaded user32, and Qt loads it: those come as window messages instead
// (PlatformSessionEnd). The handler itself only writes a byte to a pipe, the one thing
// that is safe inside it; the loop reads the pipe and makes the call. On Windows a console
// that closes ends the process once its handler returns, so that handler holds it until the
// instance goes (the stop has run to its end). One instance at a time; the previous handlers
// come back when it goes.
class StopSignals final {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> m_onStop;
#ifndef _WIN32
    PosixSignalNotifier m_signals;
#endif
};
