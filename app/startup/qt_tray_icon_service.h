#pragma once

#include "startup/tray_icon_service.h"

#include <QIcon>
#include <QObject>
#include <QTimer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray icon service over QSystemTrayIcon. Without a notification area (a bare X server,
// the offscreen platform, GNOME without its tray extension) setIcon fails with TrayError and
// the program goes on without one; the service then looks again every few seconds and tells
// the listener when one has come up. Whether there is one is what
// QSystemTrayIcon::isSystemTrayAvailable() says: on Linux an icon reports itself visible when
// nothing shows it.
class QtTrayIconService final : public QObject, public TrayIconService {
    Q_OBJECT
public:
    QtTrayIconService();
    ~QtTrayIconService() override;

    void setListener(Listener listener) override { m_listener = std::move(listener); }
    void setIcon(const QString& filePath, TrayLook look) override;
    void setToolTip(const QString& text) override;
    void showMessage(const QString& title, const QString& text) override;
    void setContextMenu(const QList<TrayMenuEntry>& entries) override;
    void popUpContextMenu() override;
    void remove() override;

private:
    Listener m_listener;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    // The file as read, kept for the next look.
    QString m_iconPath;
    QIcon m_iconFile;
    QTimer m_lookForTray;
};
