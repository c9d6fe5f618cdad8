#pragma once

#include "subscriptions/tarn_subscription.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What the home screen needs from the rest of the program, one small interface per
// neighbour. Production adapts the real pieces; tests and the screenshot tool use fakes.

// The subscription store: the current subscription, the chosen server and what changes them.
class SubscriptionAccess {
public:
    using Unwatch = std::function<void()>;
    virtual ~SubscriptionAccess() = default;

    virtual std::optional<TarnSubscription> current() const = 0;
    virtual QString selected() const = 0;
    virtual QString selectedLabel() const = 0;
    virtual QStringList linksToConnect() const = 0;
    // True when the text normalises to a subscription address or a key.
    virtual bool recognises(const QString& text) const = 0;

    // Stores the new subscription, resets the selection to automatic and gives the record;
    // a FormatError carries the text the user should see.
    virtual QCoro::Task<TarnSubscription> importLink(QString text) = 0;
    // True when a new list was downloaded and stored.
    virtual QCoro::Task<bool> refresh() = 0;
    virtual QCoro::Task<> select(QString name) = 0;
    virtual QCoro::Task<> clear() = 0;
    // Refreshes every hour, calling onRefreshed after each refresh that stored a new list.
    virtual void startAutoRefresh(std::function<void()> onRefreshed) = 0;

    // Calls changed after every change of the subscription or of the selection; the
    // returned function stops that.
    virtual Unwatch watch(std::function<void()> changed) = 0;
};

// The VPN service: the screen asks, the connection values tell the outcome.
class VpnControl {
public:
    virtual ~VpnControl() = default;
    virtual QCoro::Task<> connect() = 0;
    virtual QCoro::Task<> disconnect() = 0;
    // Disconnect, a short pause and connect as one action; a later action ends it where it
    // stands. Its failures are not the user's: the values tell the outcome.
    virtual QCoro::Task<> restart() = 0;
    virtual QCoro::Task<> syncState() = 0;
    // The kill switch was turned and stored: it applies to the tunnel at once.
    virtual void applyKillSwitch() = 0;
};

// What the menu's entries depend on when it opens.
struct MenuFacts {
    bool hasSubscription = false;
    // The position of the start-at-sign-in switch.
    bool startsAtSignIn = false;
    // The position of the kill switch.
    bool killSwitch = false;
    // The quit, last: only where there is no tray to quit from.
    bool offerQuit = false;
};

// The two modal sheets. Each answers the chosen entry's value, or nothing when dismissed.
class SheetPresenter {
public:
    virtual ~SheetPresenter() = default;
    virtual QCoro::Task<std::optional<QString>> pickServer() = 0;
    virtual QCoro::Task<std::optional<QString>> chooseMenuEntry(MenuFacts facts) = 0;
};

// The desktop facilities the screen touches directly.
class DesktopAccess {
public:
    virtual ~DesktopAccess() = default;
    // Plain text on the clipboard; the empty text when there is none.
    virtual QString clipboardText() const = 0;
    // Opens the URL in the system's handler for it; false when that failed.
    virtual bool openExternal(const QUrl& url) = 0;
    // Whether the program can be ended from the screen: only while there is no tray icon,
    // whose menu is otherwise the way out.
    virtual bool offersQuit() const = 0;
    // Ends the program as the tray menu's quit does (the network restored first).
    virtual void quit() = 0;
};

// Starting the program when the user signs in to the desktop.
class SignInStart {
public:
    virtual ~SignInStart() = default;
    // Whether the system starts the program at the next sign-in.
    virtual QCoro::Task<bool> registered() = 0;
    // Registers the start or removes it; true when the system now does what was asked.
    virtual QCoro::Task<bool> setRegistered(bool on) = 0;
};
