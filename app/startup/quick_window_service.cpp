/*
 * Drives one QML window and turns a close it must not obey into a call to the close listener.
 * attach() makes the service the window's event filter, which is how close events reach it.
 * destroy() takes that filter off first and ends with the onDestroyed callback, whether or not
 * there is a window.
 */
#include "startup/quick_window_service.h"

#include <QEvent>
#include <QQuickWindow>

QuickWindowService::QuickWindowService(std::function<void()> onDestroyed)
    : m_onDestroyed(std::move(onDestroyed))
{
}

QuickWindowService::~QuickWindowService() = default;

void QuickWindowService::attach(QQuickWindow* window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_watched = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void QuickWindowService::setCloseListener(std::function<void()> onCloseRequested)
{
    m_onCloseRequested = std::move(onCloseRequested);
}

void QuickWindowService::show()
{
    if (!m_window)
        return;
    // Only the minimized bit is cleared, so a window minimized while maximized comes back
    // maximized.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
}

void QuickWindowService::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->requestActivate();
}

void QuickWindowService::hide()
{
    if (m_window)
        m_window->hide();
}

void QuickWindowService::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void QuickWindowService::destroy()
{
    if (m_window) {
        // With the filter still on, a prevented close would be refused here too.
        m_window->removeEventFilter(this);
        m_window->close();
        m_window->destroy();
    }
    if (m_onDestroyed)
        m_onDestroyed();
}

bool QuickWindowService::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before QQuickWindow's own handling, so QML never learns of a refused close.
    if (watched == m_watched && event->type() == QEvent::Close && m_preventClose) {
        // A close event starts out accepted, so returning true alone would not refuse it.
        event->ignore();
        if (m_onCloseRequested)
            m_onCloseRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
