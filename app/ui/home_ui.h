#pragma once

#include "ui/home_controller.h"
#include "ui/home_screen_model.h"
#include "ui/oem_helper.h"
#include "ui/sheet_host.h"
#include "ui/toaster.h"

#include <QQmlApplicationEngine>

class ChannelRegistry;
class QQuickWindow;

// The outside world as the screen sees it.
struct HomeUiPorts {
    SubscriptionAccess& subscriptions;
    VpnControl& vpn;
    DesktopAccess& desktop;
    ConnectionValues& connection;
    Preferences& preferences;
    LinkDelivery& links;
    ChannelRegistry& channels;
    Clock& clock;
    SupportLogs& supportLogs;
    SignInStart& signIn;
};

// The home screen assembled: its controller and models, the QML engine and the window.
class HomeUi {
public:
    explicit HomeUi(HomeUiPorts ports);
    ~HomeUi();

    // Loads the screen into a window that is still hidden; false when the QML failed.
    bool load();
    // The engine the screen loads into, for whoever watches what it loads.
    QQmlEngine& engine() { return m_engine; }
    QQuickWindow* window() const { return m_window; }

    HomeController& controller() { return m_controller; }
    HomeScreenModel& screen() { return m_screen; }
    SheetHost& sheets() { return m_sheets; }
    Toaster& toaster() { return m_toaster; }

private:
    OemHelper m_oem;
    Toaster m_toaster;
    SheetHost m_sheets;
    HomeScreenModel m_screen;
    HomeController m_controller;
    // Last, so it goes first: QML lets go of the objects above before they die.
    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
};
