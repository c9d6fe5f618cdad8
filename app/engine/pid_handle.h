#pragma once

#include "core/one_shot.h"

#include <QtGlobal>

#include <memory>

class QSocketNotifier;

// Linux only. A process held by a pidfd: a signal sent through it reaches that process and no
// other, also once its pid has been reused, and its end is seen without polling.
class PidHandle {
public:
    // Nothing when the process has gone already (or the kernel has no pidfds).
    static std::unique_ptr<PidHandle> open(qint64 pid);
    ~PidHandle();
    PidHandle(const PidHandle&) = delete;
    PidHandle& operator=(const PidHandle&) = delete;

    // False when the process has ended or the signal could not be sent.
    bool signal(int number);
    // Raised once the process has ended; from the event loop, never inside signal().
    std::shared_ptr<OneShot> ended() const { return m_ended; }

private:
    explicit PidHandle(int fd);

    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::shared_ptr<OneShot> m_ended = OneShot::create();
};
