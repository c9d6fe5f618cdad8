#pragma once

#ifndef _WIN32

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <csignal>

class QSocketNotifier;

// Turns the given POSIX signals into a call on the event loop's thread. The handler itself
// only writes a byte to a pipe, the one thing that is safe inside it; the loop reads the pipe
// and makes the call, once for a burst. One instance at a time; the previous handlers come
// back when it goes.
class PosixSignalNotifier final {
public:
    PosixSignalNotifier(std::initializer_list<int> signals, std::function<void()> onSignal);
    ~PosixSignalNotifier();
    PosixSignalNotifier(const PosixSignalNotifier&) = delete;
    PosixSignalNotifier& operator=(const PosixSignalNotifier&) = delete;

private:
    void drain();

    std::function<void()> m_onSignal;
    std::vector<int> m_signals;
    std::vector<struct sigaction> m_previous;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

#endif
