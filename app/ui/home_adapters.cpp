/*
 * Passes the home screen's calls on to the subscription store, the VPN service and the desktop.
 * The store and service adapters work on objects they hold by reference, so those must outlive
 * them. Most calls go straight through; the store adapter also wraps synchronous calls as tasks
 * and joins two observed values into one change notice.
 */
#include "ui/home_adapters.h"

#include "service/vpn_service.h"
#include "subscriptions/sub_store.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

StoreSubscriptionAccess::StoreSubscriptionAccess(SubStore& store)
    : m_store(store)
{
}

std::optional<TarnSubscription> StoreSubscriptionAccess::current() const
{
    const TarnSubscriptionPtr& sub = m_store.sub.value();
    // The caller gets its own copy, so a record held across a wait is unaffected when the store
    // replaces its own. A null pointer in the store becomes an empty optional.
    return sub ? std::optional<TarnSubscription>(*sub) : std::nullopt;
}

QString StoreSubscriptionAccess::selected() const
{
    return m_store.selected.value();
}
QString StoreSubscriptionAccess::selectedLabel() const
{
    return m_store.selectedLabel();
}
QStringList StoreSubscriptionAccess::linksToConnect() const
{
    return m_store.linksToConnect();
}

bool StoreSubscriptionAccess::recognises(const QString& text) const
{
    return SubStore::normalizeInput(text).has_value();
}

QCoro::Task<TarnSubscription> StoreSubscriptionAccess::importLink(QString text)
{
    return m_store.importLink(std::move(text));
}

QCoro::Task<bool> StoreSubscriptionAccess::refresh()
{
    return m_store.refresh();
}

QCoro::Task<> StoreSubscriptionAccess::select(QString name)
{
    // The store's call is synchronous and a QCoro task starts at once, so the selection has been
    // made by the time the task is returned. clear() works the same way.
    m_store.select(name);
    co_return;
}

QCoro::Task<> StoreSubscriptionAccess::clear()
{
    m_store.clear();
    co_return;
}

void StoreSubscriptionAccess::startAutoRefresh(std::function<void()> onRefreshed)
{
    m_store.startAutoRefresh(std::move(onRefreshed));
}

SubscriptionAccess::Unwatch StoreSubscriptionAccess::watch(std::function<void()> changed)
{
    const int subId = m_store.sub.listen([changed](const TarnSubscriptionPtr&) { changed(); });
    const int selectedId = m_store.selected.listen([changed](const QString&) { changed(); });
    // The two registrations belong together, so the returned function removes both. It captures
    // this adapter and must be called while the adapter and the store still exist.
    return [this, subId, selectedId] {
        m_store.sub.unlisten(subId);
        m_store.selected.unlisten(selectedId);
    };
}

ServiceVpnControl::ServiceVpnControl(VpnService& service)
    : m_service(service)
{
}

QCoro::Task<> ServiceVpnControl::connect()
{
    return m_service.connect();
}
QCoro::Task<> ServiceVpnControl::disconnect()
{
    return m_service.disconnect();
}

QCoro::Task<> ServiceVpnControl::restart()
{
    return m_service.restart();
}

void ServiceVpnControl::applyKillSwitch()
{
    m_service.applyKillSwitch();
}

QCoro::Task<> ServiceVpnControl::syncState()
{
    return m_service.syncState();
}

SystemDesktopAccess::SystemDesktopAccess(Quit quit)
    : m_quit(std::move(quit))
{
}

void SystemDesktopAccess::quit()
{
    // Calling an empty std::function would throw, so without a run function this does nothing.
    if (m_quit.run)
        m_quit.run();
}

QString SystemDesktopAccess::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

bool SystemDesktopAccess::openExternal(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
