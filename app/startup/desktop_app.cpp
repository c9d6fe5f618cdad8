#include "startup/desktop_app.h"

#include "core/app_paths.h"
#include "core/spawn.h"
#include "model/last_intent.h"
#include "service/network_restore.h"
#include "startup/app_context.h"
#include "startup/desktop_entry_registration.h"
#include "startup/desktop_tray.h"
#include "startup/instance_killer.h"
#include "startup/instance_killer_linux.h"
#include "startup/platform_session_end.h"
#include "startup/platform_wake_events.h"
#include "startup/protocol_registration.h"
#include "startup/qt_tray_icon_service.h"
#include "startup/quick_window_service.h"
#include "startup/start_at_sign_in.h"
#include "startup/toasts_out_of_sight.h"
#include "startup/tray_remote.h"
#include "startup/ui_root.h"
#include "startup/window_placement.h"
#include "ui/home_adapters.h"
#include "ui/home_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QSystemTrayIcon>

namespace {

QString runningExecutable()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

// Drops the answer of the restore: running past the 25 s limit ends this wait just as finishing
// does.
QCoro::Task<> switchOffForExit(AppContext& ctx)
{
    co_await switchOffAndRestoreNetwork(*ctx.vpn, *ctx.desktopVpn, *ctx.clock);
}

} // namespace

DesktopApp::DesktopApp(std::unique_ptr<AppContext> context, std::function<void(QWindow&)> placeWindow)
    : m_context(std::move(context))
    , m_placeWindow(std::move(placeWindow))
    , m_window(std::make_unique<QuickWindowService>([] { QCoreApplication::exit(0); }))
    , m_trayIcon(std::make_unique<QtTrayIconService>())
{
    AppContext& ctx = *m_context;
    m_tray = std::make_unique<DesktopTray>(DesktopTray::Parts {
        .window = *m_window,
        .tray = *m_trayIcon,
        .clock = *ctx.clock,
        .killOtherInstances =
            [&ctx] {
#ifdef _WIN32
                return killOtherInstances(
                    *ctx.processes, runningExecutable(), QCoreApplication::applicationPid());
#else
                return endOtherInstances(*ctx.clock, QCoreApplication::applicationFilePath(),
                    pid_t(QCoreApplication::applicationPid()), instance::kEndWait, instance::kHandOffMargin);
#endif
            },
        .disconnectVpn =
            [&ctx] {
                lastintent::settleAtQuit(*ctx.preferences, ctx.connection.status.value());
                return switchOffForExit(ctx);
            },
        .togglePower =
            [this] {
                if (m_ui)
                    m_ui->controller().toggle();
            },
        .trayIconPath = QDir::toNativeSeparators(assetsDir() + QStringLiteral("/tray.ico")),
    });
}

DesktopApp::~DesktopApp() = default;

QCoro::Task<> DesktopApp::start(QStringList arguments)
{
    AppContext& ctx = *m_context;
    const QString startLink = LinkDelivery::pickStartLink(arguments);
    m_tray->linkHandler = [&ctx](const QString& link) { ctx.links.deliverLink(link); };

    const bool onlyInstance = co_await m_tray->ensureSingleInstance(startLink);
    if (!onlyInstance) {
        // The running instance has the link; this one touches nothing and goes.
        QCoreApplication::exit(0);
        co_return;
    }

    m_tray->init();
    // From here on this process owns the network settings: a sign-out or shutdown restores them.
    m_sessionEnd = std::make_unique<PlatformSessionEnd>(
        [&ctx] { return switchOffAndRestoreNetwork(*ctx.vpn, *ctx.desktopVpn, *ctx.clock); },
        [this] { m_tray->endProgram(); });
    co_await ctx.desktopVpn->cleanupStale();
#ifdef _WIN32
    spawn(registerWindowsProtocol(*ctx.processes, runningExecutable()));
#else
    spawn(registerDesktopEntry(*ctx.processes, runningExecutable(), userApplicationsDir()));
#endif
    if (!startLink.isEmpty())
        ctx.links.appendPending(startLink);
    ctx.subStore->load();

    m_ui = std::make_unique<UiRoot>(ctx,
        SystemDesktopAccess::Quit {
            .offered = [this] { return m_tray->offersQuit(); },
            .run = [this] { spawn(m_tray->quit()); },
        });
    const bool hidden = startsHidden(arguments, QSystemTrayIcon::isSystemTrayAvailable());
    const bool shown = m_ui->show(
        [this](QQuickWindow& window) {
            if (m_placeWindow)
                m_placeWindow(window);
            else
                placeOuterFrame(window, kWindowFrame);
            m_window->attach(&window);
        },
        hidden);
    if (!shown) {
        QCoreApplication::exit(1);
        co_return;
    }
    m_traySubscriptions = std::make_unique<StoreSubscriptionAccess>(*ctx.subStore);
    m_trayRemote = std::make_unique<TrayRemote>(TrayRemote::Parts {
        .tray = *m_tray,
        .connection = ctx.connection,
        .subscriptions = *m_traySubscriptions,
        .preferences = *ctx.preferences,
        .clock = *ctx.clock,
    });
    HomeController& home = m_ui->controller();
    QObject::connect(&home, &HomeController::busyChanged, &home,
        [this, &home] { m_trayRemote->setToggling(home.busy()); });
    m_trayRemote->setToggling(home.busy());
    passToastsOutOfSight(m_ui->toaster(), *m_ui->window(), *m_tray);
    m_wakeEvents = std::make_unique<PlatformWakeEvents>(
        [&ctx](SystemEvent event) { ctx.statsPoll->onSystemEvent(event); });
    m_wakeEvents->watchReachability();
#ifndef _WIN32
    m_wakeEvents->watchSleep(QDBusConnection::systemBus());
#endif
    if (m_tray->portHeldByAnotherProgram())
        m_ui->toaster().show(hometext::kHandoffPortTaken);
}
