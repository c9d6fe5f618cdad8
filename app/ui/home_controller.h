#pragma once

#include "ui/home_ports.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class Clock;
class LinkDelivery;
class OemHelper;
class Preferences;
class SupportLogs;
class Toaster;
struct ConnectionValues;

// Everything the home screen's controller works with.
struct HomeServices {
    SubscriptionAccess& subscriptions;
    VpnControl& vpn;
    ConnectionValues& connection;
    Preferences& preferences;
    LinkDelivery& links;
    SheetPresenter& sheets;
    DesktopAccess& desktop;
    OemHelper& oem;
    Clock& clock;
    Toaster& toaster;
    SupportLogs& supportLogs;
    SignInStart& signIn;
};

// The home screen's behaviour: every user action, the quiet refreshes and the toasts that
// report outcomes. QML only calls the slots; each starts its work and returns at once.
// Two guards exist: `busy` turns away a second power toggle while one runs, `importing` a
// second import. Everything else may overlap; the engine sorts out competing connects.
class HomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
    Q_PROPERTY(bool ruDirect READ ruDirect NOTIFY ruDirectChanged)

public:
    // A foreground return refreshes only when the last download is older than this.
    static constexpr std::chrono::minutes kForegroundFreshness { 30 };

    explicit HomeController(HomeServices services, QObject* parent = nullptr);
    ~HomeController() override;

    bool busy() const { return m_busy; }
    bool importing() const { return m_importing; }
    bool ruDirect() const { return m_ruDirect; }

    // Start-up: takes over deep links, imports the pending ones, loads the toggles, syncs the
    // VPN state, starts the hourly refresh and refreshes once quietly.
    void initState();
    // Lets go of what initState took; the hourly refresh keeps running.
    void dispose();
    // Called when the program comes back to the foreground.
    void didChangeAppLifecycleState(bool resumed);

public Q_SLOTS:
    void toggle();
    void pasteFromClipboard();
    void setRuDirect(bool on);
    void pickServer();
    void openMenu();
    void openBot();
    void recheckTopUp();

Q_SIGNALS:
    void busyChanged();
    void importingChanged();
    void ruDirectChanged();

private:
    QCoro::Task<> toggleTask();
    QCoro::Task<> importTask(QString text);
    QCoro::Task<> restart();
    QCoro::Task<> pasteTask();
    QCoro::Task<> setRuDirectTask(bool on);
    QCoro::Task<> pickServerTask();
    QCoro::Task<> menuTask();
    QCoro::Task<> recheckTask();
    QCoro::Task<> batteryTask();
    // The menu's desktop entries (home_controller_desktop.cpp).
    QCoro::Task<> learnSignInStart();
    QCoro::Task<> switchSignInStart();
    void switchKillSwitch();
    void saveSupportLogs();
    QCoro::Task<> refreshQuiet();
    QCoro::Task<bool> refreshContained();
    void onLink(const QString& link);
    void afterRefresh();
    void toast(const QString& text);
    // The status is not "DISCONNECTED", or the kill switch holds the network for the user's on:
    // either way the user's on stands, and the power button's press is the off.
    bool vpnActive() const;
    void loadToggles();
    void setBusy(bool busy);
    void setImporting(bool importing);

    HomeServices m_services;
    bool m_attached = false;
    bool m_ruDirect = true;
    bool m_busy = false;
    bool m_importing = false;
    // What the system said the last time it was asked or changed.
    bool m_startsAtSignIn = false;
    QMetaObject::Connection m_lifecycle;
    std::optional<int> m_nothingAnsweredListener;
    bool m_seenActive = false;
};
