#pragma once

#include "service/support_logs.h"
#include "ui/home_adapters.h"
#include "ui/home_ui.h"

#include <functional>

struct AppContext;
class QQuickWindow;

// The production user interface: the home screen over the program's real pieces. The window
// shows once its content exists, so nothing flashes.
class UiRoot {
public:
    // quit: how the screen ends the program where it offers to (no tray).
    explicit UiRoot(AppContext& context, SystemDesktopAccess::Quit quit = {});
    ~UiRoot();

    // False when the QML could not be loaded. prepare sees the window after its content
    // exists and before it shows; a start at sign-in leaves it hidden (the tray brings it).
    bool show(const std::function<void(QQuickWindow&)>& prepare = {}, bool hidden = false);
    QQuickWindow* window() const { return m_home.window(); }
    Toaster& toaster() { return m_home.toaster(); }
    HomeController& controller() { return m_home.controller(); }

private:
    StoreSubscriptionAccess m_subscriptions;
    ServiceVpnControl m_vpn;
    SystemDesktopAccess m_desktop;
    SupportLogs m_supportLogs;
    std::unique_ptr<SignInStart> m_signIn;
    HomeUi m_home;
};
