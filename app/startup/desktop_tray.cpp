#include "startup/desktop_tray.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/spawn.h"
#include "startup/handoff_listener.h"
#include "startup/window_service.h"
#include "ui/home_texts.h"

#include <utility>

namespace {

const QString kPowerKey = QStringLiteral("toggle");
const QString kShowKey = QStringLiteral("show");
const QString kHideKey = QStringLiteral("hide");
const QString kQuitKey = QStringLiteral("quit");

// Menu entry numbers are unique within the process, across menus.
int nextEntryNumber()
{
    // Counts from 1, and a braced list is evaluated left to right: the first menu built gets 1 to
    // 4, with the separator taking 3.
    static int next = 0;
    return ++next;
}

// The power entry first, where the pointer lands when the menu opens; the window's entries
// and the quit follow as they always were.
QList<TrayMenuEntry> buildMenu(const TrayFace& face)
{
    using Kind = TrayMenuEntry::Kind;
    return {
        { kPowerKey, face.powerLabel, Kind::Item, face.powerEnabled, nextEntryNumber() },
        { QString(), QString(), Kind::Separator, false, nextEntryNumber() },
        { kShowKey, hometext::kTrayShow, Kind::Item, true, nextEntryNumber() },
        { kHideKey, hometext::kTrayHide, Kind::Item, true, nextEntryNumber() },
        { QString(), QString(), Kind::Separator, false, nextEntryNumber() },
        { kQuitKey, hometext::kTrayQuit, Kind::Item, true, nextEntryNumber() },
    };
}

} // namespace

DesktopTray::DesktopTray(Parts parts)
    : m_parts(std::move(parts))
    , m_menu(buildMenu(m_face))
{
}

DesktopTray::~DesktopTray() = default;

void DesktopTray::init()
{
    m_parts.window.setPreventClose(true);
    m_parts.window.setCloseListener([this] { onWindowClose(); });
    m_parts.tray.setListener({
        .clicked = [this](TrayIconService::Click click) { onTrayClick(click); },
        .menuItemChosen = [this](int number) { onMenuNumber(number); },
        .trayAppeared =
            [this] {
                if (!m_hasTray && m_parts.window.isPreventClose())
                    showIcon();
            },
        // A notice is about the account: the window shows the balance and the bot's button.
        .messageClicked =
            [this] {
                m_parts.window.show();
                m_parts.window.focus();
            },
    });
    showIcon();
}

void DesktopTray::showIcon()
{
    try {
        m_parts.tray.setIcon(m_parts.trayIconPath, m_face.look);
        m_hasTray = true;
        m_parts.tray.setToolTip(m_face.toolTip);
        m_parts.tray.setContextMenu(m_menu);
    } catch (const std::exception&) {
        // Runs on without (part of) its tray icon; without the icon itself a close only
        // minimises the window, and the window offers the quit.
        qCWarning(lcStartup).noquote() << "setting up the tray icon failed:" << failureText();
    }
}

void DesktopTray::present(const TrayFace& face)
{
    const TrayFace before = std::exchange(m_face, face);
    setPowerEntry(face);
    if (!m_hasTray)
        return; // a tray that comes up later is set up with the face as it is then
    try {
        if (face.look != before.look)
            m_parts.tray.setIcon(m_parts.trayIconPath, face.look);
        if (face.toolTip != before.toolTip)
            m_parts.tray.setToolTip(face.toolTip);
        if (face.powerLabel != before.powerLabel || face.powerEnabled != before.powerEnabled)
            m_parts.tray.setContextMenu(m_menu);
    } catch (const std::exception&) {
        // The icon keeps what it showed before; the window still tells the truth.
        qCWarning(lcStartup).noquote() << "updating the tray icon failed:" << failureText();
    }
}

void DesktopTray::setPowerEntry(const TrayFace& face)
{
    for (auto& entry : m_menu) {
        if (entry.key != kPowerKey || (entry.label == face.powerLabel && entry.enabled == face.powerEnabled))
            continue;
        entry.label = face.powerLabel;
        entry.enabled = face.powerEnabled;
        // A new number: a choice of the entry as a menu opened earlier showed it ("Подключить"
        // just after the status moved on to connected) matches nothing and is ignored,
        // instead of doing the opposite of what the user read.
        entry.number = nextEntryNumber();
    }
}

bool DesktopTray::notify(const QString& title, const QString& text)
{
    if (!m_hasTray)
        return false;
    try {
        m_parts.tray.showMessage(title, text);
        return true;
    } catch (const std::exception&) {
        qCWarning(lcStartup).noquote() << "showing a tray notice failed:" << failureText();
        return false;
    }
}

void DesktopTray::removeTray()
{
    try {
        m_parts.tray.remove();
    } catch (const std::exception&) {
        qCWarning(lcStartup).noquote() << "removing the tray icon failed:" << failureText();
    }
}

void DesktopTray::onTrayClick(TrayIconService::Click click)
{
    // Any click value other than Left opens the menu.
    if (click == TrayIconService::Click::Left) {
        m_parts.window.show();
        m_parts.window.focus();
    } else {
        m_parts.tray.popUpContextMenu();
    }
}

void DesktopTray::onMenuNumber(int number)
{
    // A number that matches no entry is ignored.
    for (const auto& entry : m_menu) {
        if (entry.number == number) {
            spawn(onTrayMenuItemClick(entry));
            return;
        }
    }
}

QCoro::Task<> DesktopTray::onTrayMenuItemClick(TrayMenuEntry entry)
{
    if (entry.key == kPowerKey) {
        // Greyed out (a desktop may send the choice all the same), or no window yet: nothing.
        if (entry.enabled && m_parts.togglePower)
            m_parts.togglePower();
    } else if (entry.key == kShowKey) {
        m_parts.window.show();
        m_parts.window.focus();
    } else if (entry.key == kHideKey) {
        m_parts.window.hide();
    } else if (entry.key == kQuitKey) {
        co_await quit();
    }
}

QCoro::Task<> DesktopTray::quit()
{
    try {
        co_await m_parts.disconnectVpn();
    } catch (...) {
        // Quit ends the program even when the VPN cannot be switched off cleanly.
        qCWarning(lcStartup).noquote() << "disconnecting before quitting failed:" << failureText();
    }
    endProgram();
}

void DesktopTray::endProgram()
{
    removeTray();
    m_parts.window.setPreventClose(false);
    m_parts.window.destroy();
}

void DesktopTray::onWindowClose()
{
    if (!m_parts.window.isPreventClose())
        return;
    if (m_hasTray)
        m_parts.window.hide();
    else
        m_parts.window.minimize();
}
