#pragma once

#include "core/clock.h"
#include "model/connection_values.h"
#include "model/core_privilege_gap.h"
#include "ui/home_ports.h"

#include <QStringList>

#include <chrono>
#include <exception>
#include <map>
#include <optional>

// Stand-ins for the home screen's neighbours. Each one waits on the given clock where the
// real one would wait on the network or the engine, so tests decide when things finish.

class FakeSubscriptions final : public SubscriptionAccess {
public:
    explicit FakeSubscriptions(Clock& clock)
        : m_clock(clock)
    {
    }

    std::optional<TarnSubscription> current() const override { return sub; }
    QString selected() const override { return chosen; }
    QString selectedLabel() const override;
    QStringList linksToConnect() const override;
    bool recognises(const QString& text) const override;
    QCoro::Task<TarnSubscription> importLink(QString text) override;
    QCoro::Task<bool> refresh() override;
    QCoro::Task<> select(QString name) override;
    QCoro::Task<> clear() override;
    void startAutoRefresh(std::function<void()> onRefreshed) override;
    Unwatch watch(std::function<void()> changed) override;

    // Replaces the subscription and the selection as the real store would, telling watchers.
    void setSubscription(std::optional<TarnSubscription> value);
    void setSelected(const QString& value);

    std::optional<TarnSubscription> sub;
    QString chosen;

    std::chrono::milliseconds delay { 100 }; // every asynchronous call waits this long
    // (an import with no delay ends without waiting at all, as a pasted key does)
    std::optional<TarnSubscription> importResult; // nothing: the import fails
    std::exception_ptr importError; // thrown when set (a FormatError, say)
    std::optional<TarnSubscription> refreshResult; // nothing: the refresh gives false

    QStringList imported;
    int refreshes = 0;
    QStringList selects;
    int clears = 0;
    int autoRefreshStarts = 0;
    std::function<void()> autoRefreshCallback;

private:
    void notify();

    Clock& m_clock;
    std::map<int, std::function<void()>> m_watchers;
    int m_lastWatcher = 0;
};

class FakeVpn final : public VpnControl {
public:
    FakeVpn(Clock& clock, ConnectionValues& values)
        : m_clock(clock)
        , m_values(values)
    {
    }

    // Each call is logged with the clock's time, e.g. "connect@1600".
    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    // Acts the service's restart out as its two calls: disconnect, 600 ms, connect.
    QCoro::Task<> restart() override;
    QCoro::Task<> syncState() override;
    // Logged as "killswitch@<ms>".
    void applyKillSwitch() override { calls.append(stamp("killswitch")); }

    std::chrono::milliseconds delay { 100 };
    bool failConnect = false;
    // Ends the connect as the real engine does when the core will not come up: no failure,
    // the status back at "DISCONNECTED".
    bool connectEndsOff = false;
    // connect refuses at once, as the service does when the core could not set up its adapter.
    std::optional<CorePrivilegeGap> refuseConnect;
    bool failDisconnect = false;
    QStringList calls;
    int syncs = 0;

private:
    QString stamp(const char* what) const;

    Clock& m_clock;
    ConnectionValues& m_values;
    Instant m_start = m_clock.now();
};

class FakeSheets final : public SheetPresenter {
public:
    QCoro::Task<std::optional<QString>> pickServer() override;
    QCoro::Task<std::optional<QString>> chooseMenuEntry(MenuFacts facts) override;

    std::optional<QString> answer; // what the user picks; nothing: dismissed
    int pickerOpened = 0;
    QList<bool> menusOpened; // hasSubscription of each menu
    QList<bool> signInSwitches; // the start-at-sign-in switch's position in each menu
    QList<bool> killSwitches; // the kill switch's position in each menu
    QList<bool> quitOffered; // offerQuit of each menu
};

// The system's sign-in start: asking and changing take `delay` on the clock, changing can fail
// (the system refuses) or throw (the tool could not be run).
class FakeSignInStart final : public SignInStart {
public:
    explicit FakeSignInStart(Clock& clock)
        : m_clock(clock)
    {
    }

    QCoro::Task<bool> registered() override;
    QCoro::Task<bool> setRegistered(bool on) override;

    bool isRegistered = false;
    bool refuses = false;
    std::chrono::milliseconds delay { 0 };
    QList<bool> requests;

private:
    Clock& m_clock;
};

class FakeDesktop final : public DesktopAccess {
public:
    QString clipboardText() const override { return clipboard; }
    bool openExternal(const QUrl& url) override;
    bool offersQuit() const override { return quitOffered; }
    void quit() override { ++quits; }

    bool quitOffered = false;
    int quits = 0;
    QString clipboard;
    bool openSucceeds = true;
    bool openThrows = false;
    QList<QUrl> opened;
};

// A subscription with the given server names, downloaded at `updatedAt`.
TarnSubscription makeSubscription(const QStringList& names, std::optional<Instant> updatedAt = {});
