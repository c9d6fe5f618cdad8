#pragma once

#include "startup/window_service.h"

#include <QObject>
#include <QPointer>

class QQuickWindow;

// The window service over the QML root window. The window comes into being with the user
// interface, after the desktop pieces are set up: until attach() the flag and the listener
// are kept and the window operations have nothing to act on.
class QuickWindowService final : public QObject, public WindowService {
    Q_OBJECT
public:
    // onDestroyed ends the program (the event loop's exit, in production).
    explicit QuickWindowService(std::function<void()> onDestroyed);
    ~QuickWindowService() override;

    void attach(QQuickWindow* window);

    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    bool isPreventClose() const override { return m_preventClose; }
    void setCloseListener(std::function<void()> onCloseRequested) override;
    void show() override;
    void focus() override;
    void hide() override;
    void minimize() override;
    void destroy() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
    // The same window as a plain object, for telling its events from others': an event the
    // window's own destruction sends arrives when it is no longer a QQuickWindow, and
    // m_window would be read as one.
    const QObject* m_watched = nullptr;
    std::function<void()> m_onDestroyed;
    std::function<void()> m_onCloseRequested;
    bool m_preventClose = false;
};
