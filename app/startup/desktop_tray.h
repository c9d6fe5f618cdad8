#pragma once

#include "startup/instance_constants.h"
#include "startup/tray_face.h"
#include "startup/tray_icon_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class HandoffListener;
class WindowService;

// The desktop side of the program: it makes sure only one instance runs (handing a second
// start's link to the first), keeps the tray icon with its menu, and turns closing the
// window into hiding it. A desktop without a notification area (GNOME without its tray
// extension) would leave a hidden window out of reach: there closing only minimises it, and the
// program is ended from the window itself (quit()) until a tray comes up. One per process,
// made by start-up.
class DesktopTray {
public:
    struct Parts {
        WindowService& window;
        TrayIconService& tray;
        Clock& clock;
        // Ends every other process of this executable's name; never fails.
        std::function<QCoro::Task<>()> killOtherInstances;
        // Switches the VPN off and waits until the system proxy is restored (quit waits for
        // it; its failure does not stop the quit).
        std::function<QCoro::Task<>()> disconnectVpn;
        // What the power button does (the home screen's toggle); the tray's power entry does
        // the same, so both share its guard against a second press and its messages.
        std::function<void()> togglePower;
        QString trayIconPath;
        quint16 port = instance::kPort;
    };

    explicit DesktopTray(Parts parts);
    ~DesktopTray();

    // Where links handed over by later starts go. Start-up sets it before the instance check.
    std::function<void(const QString&)> linkHandler;

    // True: this process is the one that runs (normally listening for hand-offs). False: a
    // running instance took the start link (or "show") and this process must end.
    QCoro::Task<bool> ensureSingleInstance(QString startLink);
    // True when the instance check found the port held by a program that is not ours (or
    // ours run by another user): this process runs without hand-offs, and the user is told.
    bool portHeldByAnotherProgram() const { return m_portHeldByOther; }

    // Prevent-close, the listeners, then the icon, tool-tip and menu. A failure of the last
    // three stops the rest of them and is swallowed: the program runs without a tray icon.
    void init();
    void removeTray();

    // True while no tray icon is shown: the window then offers the quit itself.
    bool offersQuit() const { return !m_hasTray; }
    // The tray menu's quit: the VPN off and the network restored, then the program ends.
    QCoro::Task<> quit();
    // The program's end once the network is restored: the icon and the window go.
    void endProgram();

    // The connection as the icon, its tool-tip and the power entry show it; only what changed
    // reaches the tray.
    void present(const TrayFace& face);
    // A notice beside the icon; false when there is no icon to show it by or it failed.
    bool notify(const QString& title, const QString& text);

    const QList<TrayMenuEntry>& menu() const { return m_menu; }
    QCoro::Task<> onTrayMenuItemClick(TrayMenuEntry entry);
    void onTrayClick(TrayIconService::Click click);
    void onWindowClose();

private:
    bool startListening();
    void onHandoff(const QByteArray& message);
    void onMenuNumber(int number);
    void showIcon();
    void setPowerEntry(const TrayFace& face);

    Parts m_parts;
    bool m_hasTray = false;
    TrayFace m_face;
    QList<TrayMenuEntry> m_menu;
    std::unique_ptr<HandoffListener> m_listener;
    bool m_portHeldByOther = false;
};
