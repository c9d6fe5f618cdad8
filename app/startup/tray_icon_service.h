#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

struct TrayMenuEntry {
    enum class Kind { Item, Separator };

    QString key; // empty for the separator
    QString label;
    Kind kind = Kind::Item;
    bool enabled = true;
    int number = 0; // unique within the process; what a choice is reported with
};

// The program's icon as the tray shows the connection: greyed while off, greyed with a mark
// while a connect is under way, as drawn while on.
enum class TrayLook { Off, Connecting, On };

// Raised when the notification area or the icon cannot be used.
class TrayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The notification-area icon with its context menu. Clicks and menu choices go to the
// listener; the service itself never reacts to them (the right click pops the menu up only
// when the listener asks).
class TrayIconService {
public:
    enum class Click { Left, Right };
    struct Listener {
        std::function<void(Click)> clicked;
        std::function<void(int number)> menuItemChosen;
        // A notification area came up after setIcon failed for want of one.
        std::function<void()> trayAppeared;
        // The user clicked a notice the icon showed.
        std::function<void()> messageClicked;
    };

    virtual ~TrayIconService() = default;

    virtual void setListener(Listener listener) = 0;
    // The icon file, drawn in the look.
    virtual void setIcon(const QString& filePath, TrayLook look) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // A short notice beside the icon (a balloon on Windows, a desktop notification on Linux).
    virtual void showMessage(const QString& title, const QString& text) = 0;
    virtual void setContextMenu(const QList<TrayMenuEntry>& entries) = 0;
    virtual void popUpContextMenu() = 0;
    virtual void remove() = 0;
};
