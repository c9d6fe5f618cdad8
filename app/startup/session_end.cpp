#include "startup/session_end.h"

#include "core/spawn.h"

SessionEnd::SessionEnd(Parts parts)
    : m_parts(std::move(parts))
{
}

std::shared_ptr<OneShot> SessionEnd::coming()
{
    if (!m_held) {
        m_held = true;
        m_parts.holdShutdown(kShutdownHoldReason);
    }
    // Every top-level window gets the message: one restore at a time. One that has finished
    // (an end called off, and the VPN switched on again since) does not count.
    if (m_restored && !m_restored->isSet())
        return m_restored;
    return start();
}

std::shared_ptr<OneShot> SessionEnd::start()
{
    m_ending = true;
    m_waitedOut = false;
    m_restored = OneShot::create();
    const auto restored = m_restored;
    spawn(restore());
    return restored;
}

void SessionEnd::happening()
{
    // Only an announced end waits: the program's own ways out (the tray's quit, a hand-off
    // to the running instance) pass here too and have nothing to restore.
    if (!m_restored)
        return;
    if (!m_waitedOut) {
        m_parts.waitInPlace(m_restored, m_parts.limit);
        m_waitedOut = !m_restored->isSet();
    }
    release();
}

void SessionEnd::endsNow()
{
    if (!m_ending)
        start();
    happening();
}

void SessionEnd::calledOff()
{
    m_ending = false;
    release();
}

void SessionEnd::release()
{
    if (!m_held)
        return;
    m_held = false;
    m_parts.releaseShutdown();
}

QCoro::Task<> SessionEnd::restore()
{
    const auto restored = m_restored;
    co_await m_parts.restoreNetwork();
    restored->set();
}
