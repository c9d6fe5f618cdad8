#pragma once

#include "core/clock.h"
#include "core/http_client.h"
#include "core/observable.h"
#include "core/preferences.h"
#include "subscriptions/tarn_subscription.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A subscription as the store publishes it: shared and immutable, so every newly stored
// record notifies (observables compare pointers by identity). Null means no subscription.
using TarnSubscriptionPtr = std::shared_ptr<const TarnSubscription>;

// The one owner of the current subscription and of the user's server choice. It keeps both
// in the preferences store ("tarn_sub", "tarn_selected"), publishes both as observable
// values, imports and downloads subscriptions, and refreshes them on request and hourly.
//
// Failure rules: importLink throws FormatError (a message for the user) or PreferencesError;
// refresh answers false for any network trouble; load/save/select/clear pass preferences
// errors on. A failed import or refresh leaves the stored and published state as it was.
// The preferences store is synchronous, so load, save, select and clear are too.
//
// One instance per process (the composition root's); it must outlive the tasks it starts.
class SubStore {
public:
    SubStore(Preferences& preferences, HttpClient& http, Clock& clock);
    ~SubStore();
    SubStore(const SubStore&) = delete;
    SubStore& operator=(const SubStore&) = delete;

    // The current subscription, or null.
    Observable<TarnSubscriptionPtr> sub { nullptr };
    // The chosen server's name; empty for the automatic choice. Readers check it against
    // the current usable list: it may name a server that is gone.
    Observable<QString> selected { QString() };

    // --- Input and parsing (pure) ---
    // A subscription URL (http/https) or a share link from user input or a "dovedur:" deep
    // link; nothing when the input is neither.
    static std::optional<QString> normalizeInput(QStringView input);
    // The servers among white-space separated share links, named from their fragments.
    static QList<TarnServer> parseLinks(QStringView text);
    // Whether the text begins with one of the share-link schemes (case-sensitive).
    static bool isKey(QStringView text);
    // The expiry from a "subscription-userinfo" header; throws std::range_error when the
    // instant cannot be represented.
    static std::optional<Instant> expire(const std::optional<QString>& header);
    // The "upload=", "download=" and "total=" items of the same header; nothing unless all
    // three are there as numbers.
    static std::optional<TrafficQuota> traffic(const std::optional<QString>& header);
    // A header that may be written as "base64:..."; empty when absent or undecodable.
    static QString b64Header(const std::optional<QString>& header);

    // --- Network ---
    // Makes a subscription from user input, stores it and resets the choice to automatic.
    QCoro::Task<TarnSubscription> importLink(QString input);
    // Downloads and parses a subscription URL: 3 attempts of at most 15 s, 800 ms pause
    // after each failure. Nothing when every attempt failed; never throws.
    QCoro::Task<std::optional<TarnSubscription>> fetch(QString url);
    // Downloads the current subscription again; true when a new list was stored. A choice
    // that is no longer among the usable servers falls back to automatic.
    QCoro::Task<bool> refresh();
    // Refreshes every hour (first one hour from now) and calls onRefreshed after each
    // refresh that gave true. Calling it again replaces the earlier timer.
    void startAutoRefresh(std::function<void()> onRefreshed);

    // --- Stored state ---
    // Reads both keys; an unreadable stored subscription is ignored.
    void load();
    // Writes "tarn_sub", then publishes the subscription.
    void save(const TarnSubscription& subscription);
    // Writes "tarn_selected", then publishes the name.
    void select(const QString& name);
    // Forgets the subscription and the choice (the auto-refresh timer keeps running).
    void clear();

    // --- Answers for the tunnel and the screen ---
    // The chosen server's link, or every usable link when the choice is automatic or gone.
    QStringList linksToConnect() const;
    // The chosen server's name, or "Авто — лучший сервер".
    QString selectedLabel() const;

private:
    QCoro::Task<std::optional<TarnSubscription>> fetchOnce(const QString& url);
    QCoro::Task<> refreshAndNotify(std::function<void()> onRefreshed);
    // Stores a new subscription and, when asked, an automatic choice as one change: when
    // the second write fails, the first is undone, so a failure leaves things as they were.
    void commit(const TarnSubscription& subscription, bool resetChoice);

    Preferences& m_preferences;
    HttpClient& m_http;
    Clock& m_clock;
    std::unique_ptr<PeriodicTimer> m_autoRefresh;
};
