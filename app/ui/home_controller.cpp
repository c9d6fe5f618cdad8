#include "ui/home_controller.h"

#include "core/failure_text.h"
#include "core/format_error.h"
#include "core/log_categories.h"
#include "core/spawn.h"
#include "model/connection_values.h"
#include "model/kill_switch.h"
#include "model/last_intent.h"
#include "model/link_delivery.h"
#include "model/pro_settings.h"
#include "service/vpn_service.h"
#include "ui/home_texts.h"
#include "ui/oem_helper.h"
#include "ui/privilege_text.h"
#include "ui/start_failure_text.h"
#include "ui/toaster.h"

#include <QGuiApplication>

// Every task resumes after waits on other parts of the program; by then the controller may
// be gone. Each therefore holds a QPointer to it and leaves quietly once it is null.

HomeController::HomeController(HomeServices services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
}

HomeController::~HomeController()
{
    dispose();
}

void HomeController::initState()
{
    m_attached = true;
    m_seenActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // The desktop has no "resumed" event: a return to the foreground is an activation after
    // the window had lost it. The very first activation (the window showing) is not one.
    m_lifecycle
        = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
              if (state != Qt::ApplicationActive)
                  return;
              const bool returning = m_seenActive;
              m_seenActive = true;
              if (returning)
                  didChangeAppLifecycleState(true);
          });

    m_services.links.setHomeLinkReceiver([this](const QString& link) { onLink(link); });
    m_nothingAnsweredListener = m_services.connection.nothingAnswered.listen([this](qint64) {
        // With the kill switch holding, the network is not back: the user is told how to get it.
        toast(m_services.connection.blockedUntilTunnel.value() ? hometext::kNothingAnswersBlocked
                                                               : hometext::kNothingAnswers);
    });
    // Only the first pending link is imported. The later ones are not left to meet the
    // `importing` guard: an import that ends without waiting (a bare scheme, a pasted key)
    // has already cleared it by the time the next one would start.
    const QStringList pending = m_services.links.takePendingLinks();
    if (!pending.isEmpty())
        onLink(pending.first());

    loadToggles();
    spawn(learnSignInStart());
    spawn(m_services.vpn.syncState());
    QPointer<HomeController> self(this);
    m_services.subscriptions.startAutoRefresh([self] {
        if (self)
            self->afterRefresh();
    });
    spawn(refreshQuiet());
    // The tunnel was on when the program last ended: on again, as the power button would, when
    // there is a power button to press (a subscription whose balance is not over).
    const auto sub = m_services.subscriptions.current();
    if (lastintent::wasOn(m_services.preferences) && sub && !sub->balanceOver())
        toggle();
}

void HomeController::dispose()
{
    if (!m_attached)
        return;
    m_attached = false;
    disconnect(m_lifecycle);
    if (m_nothingAnsweredListener)
        m_services.connection.nothingAnswered.unlisten(
            *std::exchange(m_nothingAnsweredListener, std::nullopt));
    m_services.links.clearHomeLinkReceiver();
}

// The VPN state is synced on every return, but the subscription is refreshed only when it is
// missing, was never updated, or is older than kForegroundFreshness.
void HomeController::didChangeAppLifecycleState(bool resumed)
{
    if (!resumed)
        return;
    spawn(m_services.vpn.syncState());
    const auto sub = m_services.subscriptions.current();
    if (sub && sub->updatedAt && m_services.clock.now() - *sub->updatedAt <= kForegroundFreshness)
        return;
    spawn(refreshQuiet());
}

void HomeController::loadToggles()
{
    try {
        const bool stored = ProSettings::load(m_services.preferences).ruDirect;
        // The signal is sent only when the stored value differs from the one shown.
        if (stored != m_ruDirect) {
            m_ruDirect = stored;
            Q_EMIT ruDirectChanged();
        }
    } catch (const std::exception&) {
        // An unreadable store leaves the switch in its initial position.
        qCWarning(lcUi).noquote() << "loading the toggles failed:" << failureText();
    }
}

void HomeController::toggle()
{
    spawn(toggleTask());
}
void HomeController::pasteFromClipboard()
{
    spawn(pasteTask());
}
void HomeController::setRuDirect(bool on)
{
    spawn(setRuDirectTask(on));
}
void HomeController::pickServer()
{
    spawn(pickServerTask());
}
void HomeController::openMenu()
{
    spawn(menuTask());
}
void HomeController::recheckTopUp()
{
    spawn(recheckTask());
}
void HomeController::onLink(const QString& link)
{
    spawn(importTask(link));
}

void HomeController::openBot()
{
    bool opened = false;
    try {
        opened = m_services.desktop.openExternal(QUrl(hometext::kBotWebLink));
    } catch (const std::exception&) {
        // The launcher failed in itself: nothing to tell the user.
        qCWarning(lcUi).noquote() << "opening the bot failed:" << failureText();
        return;
    }
    if (!opened)
        toast(hometext::kOpenBotYourself);
}

QCoro::Task<> HomeController::toggleTask()
{
    if (m_busy)
        co_return;
    QPointer<HomeController> self(this);
    // Both outlive the controller; the outcome is kept even when the screen went meanwhile.
    Preferences& preferences = m_services.preferences;
    const ConnectionValues& connection = m_services.connection;
    const bool wasDisconnected = !vpnActive();
    setBusy(true);
    try {
        if (!wasDisconnected) {
            lastintent::forget(preferences);
            co_await m_services.vpn.disconnect();
        } else if (m_services.subscriptions.linksToConnect().isEmpty()) {
            lastintent::forget(preferences);
            toast(hometext::kNoServers);
        } else {
            lastintent::rememberOn(preferences);
            co_await m_services.vpn.connect();
            if (connection.status.value() == status::kDisconnected)
                lastintent::forget(preferences);
            // The engine ends a failed start with "DISCONNECTED" and no error; what it knows
            // of the cause is the user's to see.
            const auto& failure = self ? m_services.connection.startFailure.value() : std::nullopt;
            if (failure)
                toast(startFailureText(*failure));
        }
    } catch (const CorePrivilegeError& error) {
        lastintent::forget(preferences);
        if (self)
            toast(corePrivilegeText(error.gap()));
    } catch (const std::exception&) {
        lastintent::forget(preferences);
        if (self)
            toast(hometext::kConnectFailed);
    }
    if (self && m_attached)
        setBusy(false);
}

// Takes the text by value, since the coroutine may outlive the caller's string. The importing flag
// stays set through the restart too, so another link arriving meanwhile is dropped.
QCoro::Task<> HomeController::importTask(QString text)
{
    if (m_importing)
        co_return;
    QPointer<HomeController> self(this);
    setImporting(true);
    // Read before the import, so only a connection that was up when it began is restarted; restart
    // checks again in case it has ended since.
    const bool wasActive = vpnActive();
    try {
        const TarnSubscription added = co_await m_services.subscriptions.importLink(text);
        if (!self)
            co_return;
        // With nothing but stubs there is no server to reconnect to, so only the message is shown.
        if (added.balanceOver()) {
            toast(hometext::kAddedBalanceOver);
        } else {
            toast(hometext::kAddedPrefix + QString::number(added.usable().size()) + hometext::kAddedSuffix);
            if (wasActive)
                co_await restart();
        }
    } catch (const FormatError& error) {
        // A format error carries text meant for the user; other failures get the general message
        // below.
        if (self)
            toast(error.message());
    } catch (const std::exception&) {
        if (self)
            toast(hometext::kImportFailed);
    }
    if (self && m_attached)
        setImporting(false);
}

QCoro::Task<> HomeController::restart()
{
    if (!vpnActive())
        co_return;
    // One action below the screen: the user's next press ends it wherever it stands. The
    // connection values tell how it ended; its errors are not the user's.
    try {
        co_await m_services.vpn.restart();
    } catch (const std::exception&) {
        qCWarning(lcUi).noquote() << "reconnecting failed:" << failureText();
    }
}

QCoro::Task<> HomeController::pasteTask()
{
    const QString text = m_services.desktop.clipboardText().trimmed();
    if (text.isEmpty()) {
        toast(hometext::kClipboardEmpty);
        co_return;
    }
    // Checked here so that unrelated clipboard text gets its own message and never starts an
    // import.
    if (!m_services.subscriptions.recognises(text)) {
        toast(hometext::kClipboardNotLink);
        co_return;
    }
    co_await importTask(text);
}

QCoro::Task<> HomeController::setRuDirectTask(bool on)
{
    // The switch moves first; storing comes after.
    if (m_ruDirect != on) {
        m_ruDirect = on;
        Q_EMIT ruDirectChanged();
    }
    // Loads all the settings and changes one, so that saving keeps the others.
    ProSettings settings = ProSettings::load(m_services.preferences);
    settings.ruDirect = on;
    settings.save(m_services.preferences);
    if (vpnActive()) {
        toast(hometext::kApplying);
        co_await restart();
    }
}

// Without a subscription there is nothing to pick from. No choice, or choosing the current server
// again, leaves the connection alone.
QCoro::Task<> HomeController::pickServerTask()
{
    if (!m_services.subscriptions.current())
        co_return;
    QPointer<HomeController> self(this);
    SubscriptionAccess& subscriptions = m_services.subscriptions;
    const std::optional<QString> choice = co_await m_services.sheets.pickServer();
    if (!self || !choice || *choice == subscriptions.selected())
        co_return;
    co_await subscriptions.select(*choice);
    // The selection is stored before reconnecting, and is kept even if the controller has gone by
    // now.
    if (self)
        co_await restart();
}

// Containing errors here lets callers handle one true or false result. Nothing after the wait uses
// the controller, so no check is needed here, but callers must make their own.
QCoro::Task<bool> HomeController::refreshContained()
{
    // A refresh reports failure as false; anything it throws counts the same.
    try {
        const bool fresh = co_await m_services.subscriptions.refresh();
        co_return fresh;
    } catch (const std::exception&) {
        qCWarning(lcUi).noquote() << "refreshing the subscription failed:" << failureText();
        co_return false;
    }
}

// Shows no message either way; used at start and on returning to the foreground.
QCoro::Task<> HomeController::refreshQuiet()
{
    QPointer<HomeController> self(this);
    const bool fresh = co_await refreshContained();
    if (self && fresh)
        afterRefresh();
}

void HomeController::afterRefresh()
{
    const auto sub = m_services.subscriptions.current();
    if (sub && sub->balanceOver() && vpnActive()) {
        lastintent::forget(m_services.preferences);
        spawn(m_services.vpn.disconnect());
    }
}

QCoro::Task<> HomeController::menuTask()
{
    QPointer<HomeController> self(this);
    const MenuFacts facts { .hasSubscription = m_services.subscriptions.current().has_value(),
        .startsAtSignIn = m_startsAtSignIn,
        .killSwitch = killswitch::isOn(m_services.preferences),
        .offerQuit = m_services.desktop.offersQuit() };
    const std::optional<QString> key = co_await m_services.sheets.chooseMenuEntry(facts);
    if (!self || !key)
        co_return;
    if (*key == menukey::kRefresh) {
        toast(hometext::kRefreshing);
        const bool fresh = co_await refreshContained();
        if (!self)
            co_return;
        afterRefresh();
        toast(fresh ? hometext::kRefreshed : hometext::kRefreshFailed);
    } else if (*key == menukey::kPaste) {
        co_await pasteTask();
    } else if (*key == menukey::kBot) {
        openBot();
    } else if (*key == menukey::kBattery) {
        co_await batteryTask();
    } else if (*key == menukey::kDelete) {
        lastintent::forget(m_services.preferences);
        SubscriptionAccess& subscriptions = m_services.subscriptions;
        co_await m_services.vpn.disconnect();
        co_await subscriptions.clear();
    } else if (*key == menukey::kSignIn) {
        co_await switchSignInStart();
    } else if (*key == menukey::kKillSwitch) {
        switchKillSwitch();
    } else if (*key == menukey::kLogs) {
        saveSupportLogs();
    } else if (*key == menukey::kQuit) {
        m_services.desktop.quit();
    }
}

void HomeController::switchKillSwitch()
{
    const bool wanted = !killswitch::isOn(m_services.preferences);
    if (!killswitch::set(m_services.preferences, wanted)) {
        toast(hometext::kKillSwitchFailed);
        return;
    }
    m_services.vpn.applyKillSwitch();
    toast(wanted ? hometext::kKillSwitchOn : hometext::kKillSwitchOff);
}

// The autostart page is opened only on systems the helper reports as aggressive, and after the
// battery page.
QCoro::Task<> HomeController::batteryTask()
{
    OemHelper& oem = m_services.oem;
    co_await oem.openBattery();
    const bool aggressive = co_await oem.isAggressiveOem();
    if (aggressive)
        co_await oem.openAutostart();
}

QCoro::Task<> HomeController::recheckTask()
{
    QPointer<HomeController> self(this);
    toast(hometext::kRefreshing);
    const bool fresh = co_await refreshContained();
    if (!self)
        co_return;
    afterRefresh();
    if (!fresh) {
        toast(hometext::kRefreshFailed);
        co_return;
    }
    const auto sub = m_services.subscriptions.current();
    // A successful refresh alone does not mean the payment has arrived: while the new list is
    // still all stubs, it counts as pending.
    toast(sub && sub->balanceOver() ? hometext::kPaymentPending : hometext::kToppedUp);
}

// Messages are dropped once detached. This reads members, so a task must check its QPointer before
// calling it after a wait.
void HomeController::toast(const QString& text)
{
    if (m_attached)
        m_services.toaster.show(text);
}

bool HomeController::vpnActive() const
{
    return m_services.connection.status.value() != status::kDisconnected
        || m_services.connection.blockedUntilTunnel.value();
}

// Signals only on a real change, so bindings are not run again for nothing.
void HomeController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void HomeController::setImporting(bool importing)
{
    if (m_importing == importing)
        return;
    m_importing = importing;
    Q_EMIT importingChanged();
}
