#pragma once

#include "core/clock.h"
#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>

// One server of a subscription: a share link as received, and its display name, which is
// also the key the stored selection refers to.
struct TarnServer {
    QString link;
    QString name;

    // Entries the service puts in place of servers once the balance has run out.
    bool isBlockedStub() const;
    // Cuts a name longer than limits::kStoredNameChars at a character boundary, and the link's
    // name (its fragment) to the same, percent-encoded. True when it cut.
    bool cutLongName();

    bool operator==(const TarnServer&) const = default;
};

// The account's traffic as the service counts it: bytes sent and received so far, and the
// allowance (0 for none).
struct TrafficQuota {
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;

    qint64 used() const;
    bool operator==(const TrafficQuota&) const = default;
};

// The user's servers as last obtained from the service, with what it said of the account.
// A value: a changed subscription is a new record replacing the old one whole.
struct TarnSubscription {
    QString url; // empty when made from pasted share links; such a subscription never refreshes
    QList<TarnServer> servers;
    std::optional<Instant> expire;
    QString announce;
    QString title;
    std::optional<Instant> updatedAt;
    std::optional<TrafficQuota> traffic; // when the service sent the three figures

    QList<TarnServer> usable() const;
    bool balanceOver() const;
    std::optional<qint64> daysLeft(Instant now) const;
    // The first instant after now at which daysLeft gives another number; nothing when it
    // never will (no expiry, or already at 0).
    std::optional<Instant> daysLeftChangesAt(Instant now) const;

    // The stored form: six members in a fixed order, then "traffic" when known; instants as
    // whole milliseconds.
    Json toJson() const;
    // All or nothing; never throws.
    static std::optional<TarnSubscription> fromJson(const Json& object);

    bool operator==(const TarnSubscription&) const = default;
};

// Instants are limited to 100,000,000 days either side of the epoch.
namespace instant {
bool representable(std::chrono::microseconds sinceEpoch);
std::optional<Instant> fromMilliseconds(qint64 ms);
qint64 toMilliseconds(Instant t);
} // namespace instant
