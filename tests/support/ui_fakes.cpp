/*
 * Plays the home screen's neighbours in memory, with outcomes that a test sets through public
 * fields. A typical asynchronous call records itself first, then sleeps on the shared clock, and
 * only then changes state or throws, so a test can look at the moment in between. Subscription and
 * selection changes reach the watchers through the two setters, while FakeVpn reports through the
 * ConnectionValues it was given.
 */
#include "ui_fakes.h"

#include "service/vpn_service.h"

#include <stdexcept>

QString FakeSubscriptions::selectedLabel() const
{
    // A chosen name that is no longer among the usable servers falls through to the automatic
    // label, though chosen itself keeps the old name.
    if (sub) {
        for (const TarnServer& server : sub->usable()) {
            if (!chosen.isEmpty() && server.name == chosen)
                return chosen;
        }
    }
    return QStringLiteral("Авто — лучший сервер");
}

QStringList FakeSubscriptions::linksToConnect() const
{
    // The choice plays no part here: the links of all usable servers are given, in the order of
    // usable().
    QStringList links;
    if (sub) {
        for (const TarnServer& server : sub->usable())
            links.append(server.link);
    }
    return links;
}

bool FakeSubscriptions::recognises(const QString& text) const
{
    return text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("vless://"))
        || text.startsWith(QLatin1String("dovedur:"));
}

QCoro::Task<TarnSubscription> FakeSubscriptions::importLink(QString text)
{
    imported.append(text);
    if (delay > std::chrono::milliseconds::zero())
        co_await m_clock.sleep(delay);
    // importError wins over importResult. Either failure leaves the stored subscription and the
    // selection untouched.
    if (importError)
        std::rethrow_exception(importError);
    if (!importResult)
        throw std::runtime_error("download failed");
    const TarnSubscription added = *importResult;
    // Watchers hear of the new subscription while the old name is still chosen; clearing the name
    // tells them a second time, unless it was empty already.
    setSubscription(added);
    setSelected(QString());
    co_return added;
}

QCoro::Task<bool> FakeSubscriptions::refresh()
{
    ++refreshes;
    co_await m_clock.sleep(delay);
    // Checked after the wait, so a clear() that finishes meanwhile turns this refresh into false.
    if (!sub || !refreshResult)
        co_return false;
    setSubscription(*refreshResult);
    co_return true;
}

QCoro::Task<> FakeSubscriptions::select(QString name)
{
    selects.append(name);
    co_await m_clock.sleep(delay);
    setSelected(name);
}

QCoro::Task<> FakeSubscriptions::clear()
{
    ++clears;
    co_await m_clock.sleep(delay);
    setSubscription(std::nullopt);
    setSelected(QString());
}

void FakeSubscriptions::startAutoRefresh(std::function<void()> onRefreshed)
{
    ++autoRefreshStarts;
    autoRefreshCallback = std::move(onRefreshed);
}

SubscriptionAccess::Unwatch FakeSubscriptions::watch(std::function<void()> changed)
{
    // Ids only grow, so calling an Unwatch twice cannot remove a later watcher. The returned
    // function keeps a pointer to this fake and must not be called once it is gone.
    const int id = ++m_lastWatcher;
    m_watchers.emplace(id, std::move(changed));
    return [this, id] { m_watchers.erase(id); };
}

void FakeSubscriptions::setSubscription(std::optional<TarnSubscription> value)
{
    // Unlike setSelected, this notifies even when the value is the same as before.
    sub = std::move(value);
    notify();
}

void FakeSubscriptions::setSelected(const QString& value)
{
    if (chosen == value)
        return;
    chosen = value;
    notify();
}

void FakeSubscriptions::notify()
{
    // The copy lets a watcher add or remove watchers while the round runs. One removed during the
    // round is still called in it.
    const auto watchers = m_watchers;
    for (const auto& [id, watcher] : watchers)
        watcher();
}

QString FakeVpn::stamp(const char* what) const
{
    // Time counts from this fake's construction: built at 500 ms on the clock and called at 2100
    // ms, it stamps 1600.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_start);
    return QStringLiteral("%1@%2").arg(QLatin1String(what)).arg(ms.count());
}

QCoro::Task<> FakeVpn::connect()
{
    calls.append(stamp("connect"));
    // A refusal is logged but comes before any status change, so "connecting" is never shown.
    if (refuseConnect)
        throw CorePrivilegeError(*refuseConnect);
    m_values.status.set(status::kConnecting);
    co_await m_clock.sleep(delay);
    // Read after the wait, so a test can still decide the outcome while the connect is under way.
    if (failConnect) {
        m_values.status.set(status::kDisconnected);
        throw std::runtime_error("core did not start");
    }
    m_values.status.set(connectEndsOff ? status::kDisconnected : status::kConnected);
}

QCoro::Task<> FakeVpn::disconnect()
{
    calls.append(stamp("disconnect"));
    co_await m_clock.sleep(delay);
    if (failDisconnect)
        throw std::runtime_error("could not stop");
    m_values.speed.set(zeroSpeed());
    m_values.status.set(status::kDisconnected);
}

QCoro::Task<> FakeVpn::restart()
{
    // With the default delay of 100 ms, a restart at 0 logs disconnect@0 and connect@700. If the
    // disconnect throws, the connect is never reached.
    co_await disconnect();
    co_await m_clock.sleep(std::chrono::milliseconds(600));
    co_await connect();
}

QCoro::Task<> FakeVpn::syncState()
{
    ++syncs;
    co_return;
}

QCoro::Task<std::optional<QString>> FakeSheets::pickServer()
{
    ++pickerOpened;
    // QCoro 0.8 moves from an lvalue given to co_return: hand it a copy.
    co_return std::optional<QString>(answer);
}

QCoro::Task<std::optional<QString>> FakeSheets::chooseMenuEntry(MenuFacts facts)
{
    menusOpened.append(facts.hasSubscription);
    signInSwitches.append(facts.startsAtSignIn);
    killSwitches.append(facts.killSwitch);
    quitOffered.append(facts.offerQuit);
    co_return std::optional<QString>(answer);
}

QCoro::Task<bool> FakeSignInStart::registered()
{
    if (delay.count() > 0)
        co_await m_clock.sleep(delay);
    co_return isRegistered;
}

QCoro::Task<bool> FakeSignInStart::setRegistered(bool on)
{
    requests.append(on);
    if (delay.count() > 0)
        co_await m_clock.sleep(delay);
    // A refused change stays in requests, but isRegistered keeps its old value.
    if (refuses)
        co_return false;
    isRegistered = on;
    co_return true;
}

bool FakeDesktop::openExternal(const QUrl& url)
{
    opened.append(url);
    if (openThrows)
        throw std::runtime_error("no launcher");
    return openSucceeds;
}

TarnSubscription makeSubscription(const QStringList& names, std::optional<Instant> updatedAt)
{
    TarnSubscription sub;
    sub.url = QStringLiteral("https://sub.example/u/1");
    // The links differ only in the name after "#", so a repeated name gives two identical servers.
    for (const QString& name : names)
        sub.servers.append({ QStringLiteral("vless://id@host:443#") + name, name });
    sub.updatedAt = updatedAt;
    return sub;
}
