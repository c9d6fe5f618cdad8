#include "engine/pid_handle.h"

#ifdef __linux__

#include <QSocketNotifier>

#include <sys/pidfd.h>
#include <unistd.h>

std::unique_ptr<PidHandle> PidHandle::open(qint64 pid)
{
    const int fd = ::pidfd_open(pid_t(pid), 0);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<PidHandle>(new PidHandle(fd));
}

PidHandle::PidHandle(int fd)
    : m_fd(fd)
    , m_notifier(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read))
{
    // A pidfd turns readable when its process ends, and stays so: the notifier goes quiet at
    // once, and the end is raised from the event loop, outside the notifier's own signal, since
    // a waiter that resumes may drop this handle.
    QSocketNotifier* notifier = m_notifier.get();
    QObject::connect(
        notifier, &QSocketNotifier::activated, notifier, [notifier] { notifier->setEnabled(false); });
    QObject::connect(
        notifier, &QSocketNotifier::activated, notifier, [ended = m_ended] { ended->set(); },
        Qt::QueuedConnection);
}

PidHandle::~PidHandle()
{
    m_notifier.reset();
    ::close(m_fd);
}

bool PidHandle::signal(int number)
{
    return ::pidfd_send_signal(m_fd, number, nullptr, 0) == 0;
}

#endif
