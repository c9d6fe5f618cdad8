/*
 * Converts a subscription to and from its stored JSON record and answers the questions derived
 * from it: which servers are usable, whether the balance is over, how many days are left and when
 * that number next changes. Reading rebuilds the servers, then the texts, the instants and the
 * traffic figures. toJson and fromJson share their member names, so the two must change together.
 * Instants pass through the conversions in namespace instant, which hold the range limit. The
 * balance answers rest on isBlockedStub, and the current time is passed in by the caller.
 */
#include "subscriptions/tarn_subscription.h"

#include "core/input_limits.h"
#include "core/log_categories.h"
#include "core/text.h"

#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

const QString kStubMark = QStringLiteral("\u26D4");
// Must stay in lower case: isBlockedStub looks for it in the lower-cased name.
const QString kStubWords = QStringLiteral("баланс закончился");

// In microseconds this is 8.64e18, just under the qint64 maximum of about 9.22e18, so the limit
// can be computed without overflow; a larger number of days may not fit.
constexpr qint64 kMaxInstantDays = 100'000'000;
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;
constexpr qint64 kMicrosPerHour = 3'600'000'000LL;

Json optionalMilliseconds(const std::optional<Instant>& t)
{
    return t ? Json(instant::toMilliseconds(*t)) : Json(nullptr);
}

// Only a number written without fraction or exponent counts; any other kind of value
// leaves the instant absent. An integer outside the range fails the whole read.
bool readInstant(const Json& object, const char* key, std::optional<Instant>& out)
{
    // A missing key is a success that leaves the instant as the caller set it.
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    if (it->is_number_unsigned()) {
        // The unsigned kind is tested first because is_number_integer is true for it as well. The
        // comparison is made on the unsigned value, before the cast to qint64 could turn a huge
        // number into a negative one.
        const auto ms = it->get<std::uint64_t>();
        if (ms > std::uint64_t(kMaxInstantDays) * 86'400'000ULL)
            return false;
        out = instant::fromMilliseconds(qint64(ms));
        return out.has_value();
    }
    if (it->is_number_integer()) {
        out = instant::fromMilliseconds(it->get<std::int64_t>());
        return out.has_value();
    }
    return true;
}

// A missing or null member leaves the text as it was; a member of another kind returns false,
// which makes fromJson refuse the whole record.
bool readText(const Json& object, const char* key, QString& out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = json::fromStd(it->get<std::string>());
    return true;
}

// A record stored before the figures were kept has none; figures of another kind are dropped,
// the subscription itself still reads.
std::optional<TrafficQuota> readTraffic(const Json& object)
{
    const auto it = object.find("traffic");
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    const auto figure = [&](const char* key) -> std::optional<qint64> {
        const auto member = it->find(key);
        // An integer above the qint64 maximum converts to a negative number, so the sign test
        // drops it too.
        if (member == it->end() || !member->is_number_integer() || member->get<std::int64_t>() < 0)
            return std::nullopt;
        return qint64(member->get<std::int64_t>());
    };
    const auto upload = figure("upload");
    const auto download = figure("download");
    const auto total = figure("total");
    // The three figures count only together: one that is missing or unusable drops the other two.
    if (!upload || !download || !total)
        return std::nullopt;
    return TrafficQuota { *upload, *download, *total };
}

// A missing member and a null one both give the text "null", not an empty text, so neither makes
// the read fail.
QString memberText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QStringLiteral("null");
    return json::plainText(*it);
}

} // namespace

namespace instant {

bool representable(std::chrono::microseconds sinceEpoch)
{
    const qint64 limit = kMaxInstantDays * kMicrosPerDay;
    return sinceEpoch.count() >= -limit && sinceEpoch.count() <= limit;
}

std::optional<Instant> fromMilliseconds(qint64 ms)
{
    const qint64 limitMs = kMaxInstantDays * 86'400'000LL;
    // The range is checked before the multiplication by 1000 below, which could overflow for a
    // value outside it. Both ends of the range are accepted.
    if (ms < -limitMs || ms > limitMs)
        return std::nullopt;
    return Instant(std::chrono::microseconds(ms * 1000));
}

qint64 toMilliseconds(Instant t)
{
    // Rounds toward negative infinity: -1 µs is -1 ms.
    return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace instant

bool TarnServer::cutLongName()
{
    if (name.size() <= limits::kStoredNameChars)
        return false;
    name = text::cutAtCharacter(name, limits::kStoredNameChars);
    const qsizetype hash = link.indexOf(u'#');
    // The fragment is rewritten from the cut name so that the link and the stored name keep
    // agreeing. Percent-encoded text is plain ASCII, so the Latin-1 conversion loses nothing. A
    // link without a fragment stays as it is.
    if (hash >= 0)
        link = link.first(hash + 1) + QString::fromLatin1(QUrl::toPercentEncoding(name));
    return true;
}

bool TarnServer::isBlockedStub() const
{
    // Either sign is enough: the mark anywhere in the name, or the words in any letter case.
    return name.contains(kStubMark) || name.toLower().contains(kStubWords);
}

QList<TarnServer> TarnSubscription::usable() const
{
    QList<TarnServer> result;
    for (const auto& server : servers) {
        if (!server.isBlockedStub())
            result.append(server);
    }
    return result;
}

// An empty list does not count as a balance that is over. One stub beside one real server gives
// false; a list made up of stubs alone gives true.
bool TarnSubscription::balanceOver() const
{
    if (servers.isEmpty())
        return false;
    const bool anyStub
        = std::any_of(servers.begin(), servers.end(), [](const TarnServer& s) { return s.isBlockedStub(); });
    return anyStub && usable().isEmpty();
}

// Nothing means no expiry is known, while 0 means less than a day is left or the expiry has
// passed. Parts of an hour and then of a day are dropped: 49 hours left give 2, 47 hours and 59
// minutes give 1.
std::optional<qint64> TarnSubscription::daysLeft(Instant now) const
{
    if (!expire)
        return std::nullopt;
    const qint64 micros = (*expire - now).count();
    if (micros < 0)
        return 0;
    return (micros / kMicrosPerHour) / 24;
}

std::optional<Instant> TarnSubscription::daysLeftChangesAt(Instant now) const
{
    if (!expire || *expire < now)
        return std::nullopt;
    const qint64 micros = (*expire - now).count();
    const qint64 microsPerDay = 24 * kMicrosPerHour;
    // Under one day the number is already 0 and stays there, so there is no later change to wait
    // for.
    if (micros < microsPerDay)
        return std::nullopt;
    // A whole number of days left still counts as that many; one microsecond less does not.
    return now + std::chrono::microseconds(micros % microsPerDay + 1);
}

qint64 TrafficQuota::used() const
{
    // The comparison is turned round so that the sum is formed only when it fits; otherwise the
    // result stays at the maximum. It relies on download not being negative, which readTraffic
    // ensures for stored figures.
    return upload > std::numeric_limits<qint64>::max() - download ? std::numeric_limits<qint64>::max()
                                                                  : upload + download;
}

Json TarnSubscription::toJson() const
{
    // Built member by member: an initializer list would copy every text once more.
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(std::size_t(servers.size()));
    for (const auto& server : servers) {
        Json entry = Json::object();
        entry["link"] = json::toStd(server.link);
        entry["name"] = json::toStd(server.name);
        list.push_back(std::move(entry));
    }
    Json object = Json::object();
    object["url"] = json::toStd(url);
    object["servers"] = std::move(list);
    object["expire"] = optionalMilliseconds(expire);
    object["announce"] = json::toStd(announce);
    object["title"] = json::toStd(title);
    object["updatedAt"] = optionalMilliseconds(updatedAt);
    // Unknown figures are left out rather than written as null; readTraffic gives nothing for an
    // absent member.
    if (traffic) {
        object["traffic"] = Json::object();
        object["traffic"]["upload"] = traffic->upload;
        object["traffic"]["download"] = traffic->download;
        object["traffic"]["total"] = traffic->total;
    }
    return object;
}

std::optional<TarnSubscription> TarnSubscription::fromJson(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    TarnSubscription sub;

    const auto servers = object.find("servers");
    // A missing or null list reads as no servers; any other kind that is not an array fails the
    // read.
    if (servers != object.end() && !servers->is_null()) {
        if (!servers->is_array())
            return std::nullopt;
        // A list stored before servers and names were capped is cut to the caps as an import
        // would cut it.
        const auto kept = std::min(servers->size(), std::size_t(limits::kServersPerSubscription));
        sub.servers.reserve(qsizetype(kept));
        qsizetype namesCut = 0;
        for (const auto& element : *servers) {
            // Elements past the cap are not looked at, so a malformed one there does not fail the
            // read, while one before it does.
            if (sub.servers.size() == qsizetype(kept))
                break;
            if (!element.is_object())
                return std::nullopt;
            TarnServer server { memberText(element, "link"), memberText(element, "name") };
            namesCut += server.cutLongName() ? 1 : 0;
            sub.servers.append(std::move(server));
        }
        if (namesCut > 0) {
            qCWarning(lcSubscriptions,
                "stored subscription: %lld server names longer than %lld characters were cut",
                qlonglong(namesCut), qlonglong(limits::kStoredNameChars));
        }
    }
    if (!readText(object, "url", sub.url) || !readText(object, "announce", sub.announce)
        || !readText(object, "title", sub.title))
        return std::nullopt;
    if (!readInstant(object, "expire", sub.expire) || !readInstant(object, "updatedAt", sub.updatedAt))
        return std::nullopt;
    // Comes with no failure check: unusable figures only leave traffic empty.
    sub.traffic = readTraffic(object);
    return sub;
}
