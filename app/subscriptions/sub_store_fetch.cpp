// Making subscriptions: importLink, fetch and the response-header readers.
#include "core/base64.h"
#include "core/format_error.h"
#include "core/text.h"
#include "subscriptions/sub_store.h"
#include "subscriptions/subscription_constants.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <stdexcept>

using namespace subscription;

namespace {

// An absent header stays distinct from an empty one: the readers below answer nothing, or an empty
// string, for it.
std::optional<QString> headerText(const HttpHeaders& headers, QByteArrayView name)
{
    const auto value = headers.value(name);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value);
}

// Trims without copying: bodies run to megabytes.
void trimInPlace(QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && text::isTrimSpace(s[begin]))
        ++begin;
    while (end > begin && text::isTrimSpace(s[end - 1]))
        --end;
    // The tail goes first, because both positions were counted in the untouched string: for "  ab
    // " they are 2 and 4, and cutting to 4, then dropping 2, leaves "ab". A string of spaces ends
    // with begin equal to its size and is emptied.
    s.truncate(end);
    if (begin > 0)
        s.remove(0, begin);
}

// A body that holds no "://" is taken for base64 of the list; when it does not decode to
// UTF-8 text, it stays as it was.
QString bodyText(const QByteArray& body)
{
    // Base64 bodies are plain ASCII, and decoding them from the bytes spares a text copy of
    // megabytes. (For ASCII, the trim set is what QByteArrayView::trimmed removes.)
    const bool ascii = std::all_of(body.begin(), body.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii && !body.contains("://")) {
        const QByteArrayView trimmed = QByteArrayView(body).trimmed();
        const auto bytes = base64::decodeLenient(trimmed);
        const auto decoded = bytes ? text::decodeUtf8Strict(*bytes) : std::nullopt;
        return decoded ? *decoded : QString::fromLatin1(trimmed);
    }
    // Bodies with "://" or with bytes beyond ASCII come here. The latter have not been searched
    // for "://" yet, hence the second test before base64 is tried.
    QString text = text::decodeUtf8Lenient(body);
    trimInPlace(text);
    if (text.contains(u"://"))
        return text;
    const auto bytes = base64::decodeLenient(text);
    if (!bytes)
        return text;
    return text::decodeUtf8Strict(*bytes).value_or(text);
}

} // namespace

std::optional<Instant> SubStore::expire(const std::optional<QString>& header)
{
    if (!header)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("expire=([0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(*header);
    if (!match.hasMatch())
        return std::nullopt;
    bool fits = false;
    const qint64 seconds = match.capturedView(1).toLongLong(&fits);
    // Zero counts as no expiry, and so does a number too long for 64 bits.
    if (!fits || seconds == 0)
        return std::nullopt;
    // Compared before multiplying, since the product could overflow: expire=1700000000 becomes
    // 1700000000000 ms, while anything above 9223372036854775 seconds throws.
    constexpr qint64 kLargestSeconds = std::numeric_limits<qint64>::max() / 1000;
    const auto instant = seconds > kLargestSeconds ? std::nullopt : instant::fromMilliseconds(seconds * 1000);
    if (!instant)
        throw std::range_error("subscription expiry out of range");
    return instant;
}

std::optional<TrafficQuota> SubStore::traffic(const std::optional<QString>& header)
{
    if (!header)
        return std::nullopt;
    const auto item = [&](QLatin1String key) -> std::optional<qint64> {
        // The key must open the header or follow a semicolon or white space, so a longer name that
        // merely ends in "total" does not match. "upload=10; download=20; total=100" gives 10, 20
        // and 100.
        const QRegularExpression pattern(QStringLiteral("(?:^|[;\\s])%1=([0-9]+)").arg(key));
        const QRegularExpressionMatch match = pattern.match(*header);
        if (!match.hasMatch())
            return std::nullopt;
        bool fits = false;
        const qint64 value = match.capturedView(1).toLongLong(&fits);
        return fits ? std::optional(value) : std::nullopt;
    };
    const auto upload = item(QLatin1String("upload"));
    const auto download = item(QLatin1String("download"));
    const auto total = item(QLatin1String("total"));
    if (!upload || !download || !total)
        return std::nullopt;
    return TrafficQuota { *upload, *download, *total };
}

QString SubStore::b64Header(const std::optional<QString>& header)
{
    if (!header)
        return QString();
    QString value = text::trimmed(*header);
    // Plain text is passed on as it is, trimmed; only a value with the prefix is decoded, and
    // there bad base64 or bad UTF-8 gives an empty string.
    if (!value.startsWith(kBase64HeaderPrefix))
        return value;
    const auto bytes = base64::decodeLenient(QStringView(value).mid(kBase64HeaderPrefix.size()));
    if (!bytes)
        return QString();
    return text::decodeUtf8Strict(*bytes).value_or(QString());
}

// One attempt. The url is only referenced across the suspension, so the caller must keep it alive
// until the task ends, as fetch does by awaiting it at once.
QCoro::Task<std::optional<TarnSubscription>> SubStore::fetchOnce(const QString& url)
{
    HttpRequest request;
    request.url = url;
    request.headers = { { "User-Agent", kUserAgent }, { "Accept", kAccept } };
    request.timeout = kAttemptTimeout;
    request.maxBodyBytes = kMaxBodyBytes;
    const HttpResult result = co_await m_http.get(std::move(request));
    if (!result.ok() || result.response().status != 200)
        co_return std::nullopt;

    const HttpResponse& response = result.response();
    TarnSubscription subscription;
    subscription.servers = parseLinks(bodyText(response.body));
    // An answer of 200 without a single recognised server, such as an error page, counts as a
    // failure, so a fetched subscription has at least one server.
    if (subscription.servers.isEmpty())
        co_return std::nullopt;
    subscription.url = url;
    const auto userInfo = headerText(response.headers, kUserInfoHeader);
    // This may throw for an expiry out of range; fetch catches it, and the servers already parsed
    // are dropped with the attempt.
    subscription.expire = expire(userInfo);
    subscription.traffic = traffic(userInfo);
    subscription.announce = b64Header(headerText(response.headers, kAnnounceHeader));
    subscription.title = b64Header(headerText(response.headers, kTitleHeader));
    subscription.updatedAt = m_clock.now();
    co_return subscription;
}

// The url is taken by value so that the coroutine's own frame holds it through all attempts and
// pauses.
QCoro::Task<std::optional<TarnSubscription>> SubStore::fetch(QString url)
{
    for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
        std::optional<TarnSubscription> subscription;
        try {
            subscription = co_await fetchOnce(url);
        } catch (const std::exception&) {
            // An expiry beyond the representable range fails the attempt like a bad answer.
        }
        if (subscription)
            co_return subscription;
        // The pause stands outside the handler because C++ allows no co_await inside a catch
        // block. It follows the last failure too, so three attempts that each run the full 15 s
        // take about 47.4 s before the caller hears of it.
        co_await m_clock.sleep(kPauseAfterFailure);
    }
    co_return std::nullopt;
}

QCoro::Task<TarnSubscription> SubStore::importLink(QString input)
{
    const std::optional<QString> normal = normalizeInput(input);
    if (!normal)
        throw FormatError(kNotASubscriptionLink);

    TarnSubscription subscription;
    // A share link holds its servers in itself and is parsed without the network; any other
    // accepted input is a URL to download.
    if (isKey(*normal)) {
        subscription.servers = parseLinks(*normal);
        if (subscription.servers.isEmpty())
            throw FormatError(kKeyNotRecognised);
        subscription.updatedAt = m_clock.now();
    } else {
        std::optional<TarnSubscription> fetched = co_await fetch(*normal);
        if (!fetched)
            throw FormatError(kDownloadFailed);
        subscription = std::move(*fetched);
    }
    // Nothing is stored before this point, so the errors thrown above leave the current
    // subscription alone. Both branches arrive with at least one server, and the choice is reset
    // because the chosen name belonged to the former list.
    commit(subscription, /*resetChoice=*/true);
    co_return subscription;
}
