// The stored and published state: load, save, select, clear, refresh and the answers.
#include "subscriptions/sub_store.h"

#include "core/json.h"
#include "core/spawn.h"
#include "subscriptions/subscription_constants.h"

using namespace subscription;

namespace {

QString storedForm(const TarnSubscription& subscription)
{
    return json::fromStd(json::compact(subscription.toJson()));
}

// Looks among usable servers only: a server that is still listed but not usable counts as gone.
bool hasUsableServerNamed(const TarnSubscription& subscription, const QString& name)
{
    const auto usable = subscription.usable();
    return std::any_of(usable.begin(), usable.end(), [&](const TarnServer& s) { return s.name == name; });
}

} // namespace

// Keeps references only, so all three arguments must outlive the store.
SubStore::SubStore(Preferences& preferences, HttpClient& http, Clock& clock)
    : m_preferences(preferences)
    , m_http(http)
    , m_clock(clock)
{
}

SubStore::~SubStore() = default;

void SubStore::load()
{
    const std::optional<QString> stored = m_preferences.text(kSubKey);
    if (stored && !stored->isEmpty()) {
        // Text that is not a JSON object leaves the current value alone; an object that
        // is not a subscription means none.
        const std::optional<Json> parsed = json::parse(json::toStd(*stored));
        if (parsed && parsed->is_object()) {
            std::optional<TarnSubscription> subscription = TarnSubscription::fromJson(*parsed);
            sub.set(
                subscription ? std::make_shared<const TarnSubscription>(std::move(*subscription)) : nullptr);
        }
    }
    selected.set(m_preferences.text(kSelectedKey).value_or(QString()));
}

void SubStore::save(const TarnSubscription& subscription)
{
    // The write comes first: if it throws, the publish is skipped and observers keep the value
    // that matches the stored one.
    m_preferences.setText(kSubKey, storedForm(subscription));
    sub.set(std::make_shared<const TarnSubscription>(subscription));
}

void SubStore::select(const QString& name)
{
    m_preferences.setText(kSelectedKey, name);
    selected.set(name);
}

void SubStore::clear()
{
    m_preferences.remove(kSubKey);
    m_preferences.remove(kSelectedKey);
    sub.set(nullptr);
    selected.set(QString());
}

// Used by importLink() with a reset and by refresh() with a reset only when the chosen server has
// gone. Without a reset a single write is enough, and save() already orders that correctly.
void SubStore::commit(const TarnSubscription& subscription, bool resetChoice)
{
    if (!resetChoice) {
        save(subscription);
        return;
    }
    // Read before the overwrite, because it is the only copy of the old text that the undo below
    // can put back.
    const std::optional<QString> previous = m_preferences.text(kSubKey);
    m_preferences.setText(kSubKey, storedForm(subscription));
    try {
        m_preferences.setText(kSelectedKey, QString());
    } catch (...) {
        try {
            // No earlier value means the key was absent, so undoing removes it rather than storing
            // an empty text.
            if (previous)
                m_preferences.setText(kSubKey, *previous);
            else
                m_preferences.remove(kSubKey);
        } catch (...) {
            // The store refuses writes altogether; the first error is the one to report.
        }
        // Rethrows the error of the second write; nothing has been published yet, so observers
        // still hold the old pair.
        throw;
    }
    // Published only after both writes succeeded. Between these two lines selected may still name
    // a server that the new list lacks, which linksToConnect() and selectedLabel() treat as
    // automatic.
    sub.set(std::make_shared<const TarnSubscription>(subscription));
    selected.set(QString());
}

QCoro::Task<bool> SubStore::refresh()
{
    // The shared pointer is held by the coroutine, so the record stays alive even if another
    // import or clear replaces it during the download.
    const TarnSubscriptionPtr current = sub.value();
    if (!current || current->url.isEmpty())
        co_return false;
    const std::optional<TarnSubscription> fetched = co_await fetch(current->url);
    if (!fetched)
        co_return false;
    // Read after the download, so a choice made while it ran is the one checked. With "B" chosen
    // and only "A" usable in the new list, the choice is reset; an empty choice needs no reset.
    const QString& choice = selected.value();
    commit(*fetched, !choice.isEmpty() && !hasUsableServerNamed(*fetched, choice));
    co_return true;
}

// Takes the callback by value, since it is called after the suspension, when the caller's own copy
// may be gone.
QCoro::Task<> SubStore::refreshAndNotify(std::function<void()> onRefreshed)
{
    const bool refreshed = co_await refresh();
    if (refreshed && onRefreshed)
        onRefreshed();
}

void SubStore::startAutoRefresh(std::function<void()> onRefreshed)
{
    // Drops the earlier timer before the new one is made, so the two never run side by side.
    m_autoRefresh.reset();
    // Ticks do not wait for one another; a tick's failure ends that tick only.
    m_autoRefresh = m_clock.every(kAutoRefreshPeriod,
        [this, onRefreshed = std::move(onRefreshed)] { spawn(refreshAndNotify(onRefreshed)); });
}

// With usable servers A and B, choice "B" gives B's link alone, while an empty choice or "C" gives
// both links in list order. When names repeat, the first match wins.
QStringList SubStore::linksToConnect() const
{
    const TarnSubscriptionPtr current = sub.value();
    if (!current)
        return {};
    const QList<TarnServer> usable = current->usable();
    const QString& choice = selected.value();
    if (!choice.isEmpty()) {
        for (const auto& server : usable) {
            if (server.name == choice)
                return { server.link };
        }
    }
    QStringList links;
    links.reserve(usable.size());
    for (const auto& server : usable)
        links.append(server.link);
    return links;
}

QString SubStore::selectedLabel() const
{
    const TarnSubscriptionPtr current = sub.value();
    const QString& choice = selected.value();
    // The same test as in linksToConnect(), so the label reads automatic whenever the choice does
    // not narrow the links.
    if (!current || choice.isEmpty() || !hasUsableServerNamed(*current, choice))
        return kAutoLabel;
    return choice;
}
