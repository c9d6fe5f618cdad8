#pragma once

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

struct AppContext;
class DesktopTray;
class PlatformSessionEnd;
class PlatformWakeEvents;
class QtTrayIconService;
class StoreSubscriptionAccess;
class TrayRemote;
class QuickWindowService;
class QWindow;
class UiRoot;

// The desktop program's start-up, from the instance check to the user interface, and the
// pieces that live as long as the process: the context, the window and tray services, the
// tray, the screen. The process ends through the event loop's exit: 0 after a hand-off or
// the tray's quit, 1 when the user interface cannot be created.
class DesktopApp {
public:
    // placeWindow puts the window, not shown yet, at its place; without it Qt measures the
    // frame (the host has a native way on Windows).
    DesktopApp(std::unique_ptr<AppContext> context, std::function<void(QWindow&)> placeWindow = {});
    ~DesktopApp();

    // The start-up sequence; arguments are the command line without the program.
    QCoro::Task<> start(QStringList arguments);

private:
    std::unique_ptr<AppContext> m_context;
    std::function<void(QWindow&)> m_placeWindow;
    std::unique_ptr<QuickWindowService> m_window;
    std::unique_ptr<QtTrayIconService> m_trayIcon;
    std::unique_ptr<DesktopTray> m_tray;
    // Before the screen: its controller tells the remote control while it goes.
    std::unique_ptr<StoreSubscriptionAccess> m_traySubscriptions;
    std::unique_ptr<TrayRemote> m_trayRemote;
    std::unique_ptr<UiRoot> m_ui;
    std::unique_ptr<PlatformSessionEnd> m_sessionEnd;
    std::unique_ptr<PlatformWakeEvents> m_wakeEvents;
};
