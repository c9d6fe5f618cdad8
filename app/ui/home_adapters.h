/*
 * Declares the implementations of the home screen's ports over the real store, VPN service and
 * desktop. Screen code can work through the interfaces alone, with these objects supplied from
 * outside.
 */
#pragma once

#include "ui/home_ports.h"

#include <functional>

// Forward declarations are enough here because the adapters hold only references; the full types
// are needed in the source file.
class SubStore;
class VpnService;

// The home screen's view of the real subscription store.
class StoreSubscriptionAccess final : public SubscriptionAccess {
public:
    explicit StoreSubscriptionAccess(SubStore& store);

    std::optional<TarnSubscription> current() const override;
    QString selected() const override;
    QString selectedLabel() const override;
    QStringList linksToConnect() const override;
    bool recognises(const QString& text) const override;
    QCoro::Task<TarnSubscription> importLink(QString text) override;
    QCoro::Task<bool> refresh() override;
    QCoro::Task<> select(QString name) override;
    QCoro::Task<> clear() override;
    void startAutoRefresh(std::function<void()> onRefreshed) override;
    Unwatch watch(std::function<void()> changed) override;

private:
    // Not owned: the store must outlive this adapter and the functions returned by watch().
    SubStore& m_store;
};

// The home screen's view of the VPN service.
class ServiceVpnControl final : public VpnControl {
public:
    explicit ServiceVpnControl(VpnService& service);

    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> restart() override;
    QCoro::Task<> syncState() override;
    void applyKillSwitch() override;

private:
    VpnService& m_service;
};

// The system clipboard and URL launcher, and the program's end as start-up provides it.
class SystemDesktopAccess final : public DesktopAccess {
public:
    struct Quit {
        // Asked again at each offersQuit() call, so the answer may change while the program runs.
        // With both functions empty, as by default, no quit is offered.
        std::function<bool()> offered;
        std::function<void()> run;
    };
    explicit SystemDesktopAccess(Quit quit = {});

    QString clipboardText() const override;
    bool openExternal(const QUrl& url) override;
    bool offersQuit() const override { return m_quit.offered && m_quit.offered(); }
    void quit() override;

private:
    Quit m_quit;
};
