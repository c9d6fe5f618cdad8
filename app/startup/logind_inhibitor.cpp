/*
 * Keeps one logind delay lock, driven by D-Bus messages. The constructor subscribes to logind's
 * two announcements and asks for the lock; the answer comes later through the event loop, and from
 * then on m_lock holds a descriptor until release closes it. A shutdown announcement goes to the
 * handlers, which decide when to let go, while sleep is answered here directly with release and
 * takeLock. Replies and signals need a running Qt event loop.
 */
#ifndef _WIN32

#include "startup/logind_inhibitor.h"

#include "core/log_categories.h"
#include "core/one_shot.h"
#include "core/product.h"
#include "core/spawn.h"
#include "startup/logind_names.h"
#include "startup/session_end.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

namespace {

using logind::kManager;
using logind::kPath;
using logind::kService;

// Both arguments are taken by value, so they stay alive in the suspended coroutine. The QPointer
// turns null if the lock object is destroyed during the wait.
QCoro::Task<> releaseOnceRestored(QPointer<LogindInhibitor> lock, std::shared_ptr<OneShot> restored)
{
    co_await OneShot::wait(restored);
    if (lock)
        lock->release();
}

} // namespace

std::unique_ptr<LogindInhibitor> LogindInhibitor::forSessionEnd(QDBusConnection bus, SessionEnd& sessionEnd)
{
    // The handlers are filled in afterwards because one of them needs a pointer to the finished
    // object. They keep a reference to sessionEnd, which must therefore outlive the lock.
    auto lock = std::make_unique<LogindInhibitor>(std::move(bus), Handlers {});
    lock->m_handlers = {
        .shutdownComing =
            [&sessionEnd, self = QPointer<LogindInhibitor>(lock.get())] {
                spawn(releaseOnceRestored(self, sessionEnd.coming()));
            },
        .shutdownCalledOff = [&sessionEnd] { sessionEnd.calledOff(); },
    };
    return lock;
}

LogindInhibitor::LogindInhibitor(QDBusConnection bus, Handlers handlers)
    : m_bus(std::move(bus))
    , m_handlers(std::move(handlers))
{
    if (!m_bus.isConnected()) {
        qCWarning(lcStartup).noquote() << "no system bus: a shutdown will not wait for the network restore";
        m_warned = true;
        return;
    }
    m_bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForShutdown"), this,
        SLOT(onPrepareForShutdown(bool)));
    m_bus.connect(
        kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    takeLock();
}

LogindInhibitor::~LogindInhibitor()
{
    release();
}

void LogindInhibitor::release()
{
    // -1 means no lock, so a repeated call, such as the destructor's after a finished restore,
    // cannot close a descriptor number that has since been reused.
    if (m_lock < 0)
        return;
    ::close(m_lock);
    m_lock = -1;
}

void LogindInhibitor::takeLock()
{
    // At most one lock and one request exist at a time: a second reply would overwrite m_lock, and
    // the lost descriptor would keep delaying shutdowns.
    if (m_lock >= 0 || m_asking || !m_bus.isConnected())
        return;
    m_asking = true;
    QDBusMessage inhibit
        = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("shutdown:sleep") << product::kName << kShutdownHoldReason
            << QStringLiteral("delay");
    // Asked without waiting: the answer comes through the event loop.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibit), this);
    // The watcher is a child of this object and goes with it, so the callback cannot run on a
    // destroyed inhibitor.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        // Cleared on failure too, so that a later wake-up or called-off shutdown can ask again.
        m_asking = false;
        {
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
            if (reply.isError()) {
                if (!m_warned)
                    qCWarning(lcStartup).noquote()
                        << "logind gave no shutdown lock; a shutdown will not wait for the network restore:"
                        << reply.error().message();
                m_warned = true;
            } else if (reply.value().isValid()) {
                // Every copy of the descriptor keeps the lock, and the reply holds copies:
                // ours is a duplicate, the reply and its call go at once.
                m_lock = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
            }
        }
        call->deleteLater();
    });
}

void LogindInhibitor::onPrepareForShutdown(bool coming)
{
    if (coming) {
        if (m_handlers.shutdownComing)
            m_handlers.shutdownComing();
        return;
    }
    if (m_handlers.shutdownCalledOff)
        m_handlers.shutdownCalledOff();
    // The restore may already have given the lock back; if it is still held, this does nothing.
    takeLock();
}

void LogindInhibitor::onPrepareForSleep(bool coming)
{
    if (coming)
        release();
    else
        takeLock();
}

#endif
