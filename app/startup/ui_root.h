#pragma once

#include "ui/home_adapters.h"
#include "ui/home_ui.h"

#include <functional>

struct AppContext;
class QQuickWindow;

// The production user interface: the home screen over the program's real pieces. The window
// shows once its content exists, so nothing flashes.
class UiRoot {
public:
    explicit UiRoot(AppContext& context);
    ~UiRoot();

    // False when the QML could not be loaded. prepare sees the window after its content
    // exists and before it shows.
    bool show(const std::function<void(QQuickWindow&)>& prepare = {});
    QQuickWindow* window() const { return m_home.window(); }
    Toaster& toaster() { return m_home.toaster(); }

private:
    StoreSubscriptionAccess m_subscriptions;
    ServiceVpnControl m_vpn;
    SystemDesktopAccess m_desktop;
    HomeUi m_home;
};
