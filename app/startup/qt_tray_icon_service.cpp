#include "startup/qt_tray_icon_service.h"

#include "startup/tray_icon_looks.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

#include <chrono>

namespace {
using namespace std::chrono_literals;
// How often a missing notification area is looked for: one round trip to the display server
// or the session bus each time.
constexpr auto kLookForTrayInterval = 3s;
// How long a notice stays, where the desktop lets the program say (Windows decides itself).
constexpr std::chrono::milliseconds kMessageShownFor = 10s;
} // namespace

QtTrayIconService::QtTrayIconService()
    : m_menu(std::make_unique<QMenu>())
    , m_icon(std::make_unique<QSystemTrayIcon>())
{
#ifdef _WIN32
    // The menu is not handed to QSystemTrayIcon: it would pop up on its own, and the right
    // click belongs to the listener.
    constexpr bool desktopShowsMenu = false;
#else
    // A Linux tray (a StatusNotifierItem host) draws the menu itself from the one the icon
    // exports, and an X11 tray's icon pops it up on its own: there the right click is the
    // desktop's.
    m_icon->setContextMenu(m_menu.get());
    constexpr bool desktopShowsMenu = true;
#endif
    connect(
        m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (!m_listener.clicked)
                return;
            if (reason == QSystemTrayIcon::Trigger)
                m_listener.clicked(Click::Left);
            else if (reason == QSystemTrayIcon::Context && !desktopShowsMenu)
                m_listener.clicked(Click::Right);
        });
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        if (m_listener.messageClicked)
            m_listener.messageClicked();
    });
    m_lookForTray.setInterval(kLookForTrayInterval);
    connect(&m_lookForTray, &QTimer::timeout, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        m_lookForTray.stop();
        if (m_listener.trayAppeared)
            m_listener.trayAppeared();
    });
}

QtTrayIconService::~QtTrayIconService() = default;

void QtTrayIconService::setIcon(const QString& filePath, TrayLook look)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_lookForTray.start();
        throw TrayError("no notification area on this desktop");
    }
    if (filePath != m_iconPath) {
        const QIcon icon(filePath);
        if (!QFileInfo(filePath).isFile() || icon.availableSizes().isEmpty())
            throw TrayError("tray icon cannot be read: " + filePath.toStdString());
        m_iconPath = filePath;
        m_iconFile = icon;
    }
    // Drawn here, in memory: Qt hands the pictures on itself (an icon handle on Windows, the
    // item's pixmaps over D-Bus on Linux), so no derived file has to be written anywhere.
    m_icon->setIcon(iconInLook(m_iconFile, look));
    m_icon->show();
}

void QtTrayIconService::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

void QtTrayIconService::setContextMenu(const QList<TrayMenuEntry>& entries)
{
    m_menu->clear();
    for (const auto& entry : entries) {
        if (entry.kind == TrayMenuEntry::Kind::Separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(entry.label);
        action->setEnabled(entry.enabled);
        const int number = entry.number;
        connect(action, &QAction::triggered, this, [this, number] {
            if (m_listener.menuItemChosen)
                m_listener.menuItemChosen(number);
        });
    }
}

void QtTrayIconService::showMessage(const QString& title, const QString& text)
{
    m_icon->showMessage(title, text, m_icon->icon(), int(kMessageShownFor.count()));
}

void QtTrayIconService::popUpContextMenu()
{
    m_menu->popup(QCursor::pos());
    // Windows gives the keyboard and the click-elsewhere-closes rule only to the active
    // window: an inactive menu ignores the arrows, Enter and Esc and stays open. Qt's own
    // tray code activates its menu right after the pop-up for the same reason.
    m_menu->activateWindow();
}

void QtTrayIconService::remove()
{
    m_icon->hide();
}
