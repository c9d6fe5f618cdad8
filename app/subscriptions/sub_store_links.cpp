// Reading user input and share links: normalizeInput, parseLinks, isKey.
#include "core/input_limits.h"
#include "core/log_categories.h"
#include "core/text.h"
#include "subscriptions/sub_store.h"
#include "subscriptions/subscription_constants.h"

#include <QHostAddress>

#include <algorithm>

using namespace subscription;

namespace {

bool isAscii(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

enum class StrayPercent { Keep, Fail };

// Percent-decodes the UTF-8 form of s into bytes (UTF-8 multi-byte sequences never hold
// "%", so they pass through whole).
std::optional<QByteArray> percentDecode(QStringView s, StrayPercent stray)
{
    const QByteArray in = s.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '%') {
            const int high = i + 2 < in.size() ? text::hexDigitValue(in[i + 1]) : -1;
            const int low = i + 2 < in.size() ? text::hexDigitValue(in[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
            if (stray == StrayPercent::Fail)
                return std::nullopt;
        }
        out += in[i];
    }
    return out;
}

// One name or value of a form-encoded query: "+" is a space, escapes are UTF-8, and a "%"
// that starts no escape stands for itself. Nothing when the bytes are not UTF-8.
std::optional<QString> decodeFormComponent(QStringView component)
{
    QString spaced = component.toString();
    spaced.replace(u'+', u' ');
    const auto bytes = percentDecode(spaced, StrayPercent::Keep);
    return text::decodeUtf8Strict(*bytes);
}

// "host", "host:port", "user@host:port", "[v6]:port": a port must be digits and an IPv6
// literal must parse. Other characters in a name are escaped by URI readers, not refused.
bool authorityReadable(QStringView authority)
{
    const qsizetype at = authority.lastIndexOf(u'@');
    QStringView hostPort = authority.mid(at + 1);
    QStringView port;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0
            || QHostAddress(hostPort.mid(1, close - 1).toString()).protocol()
                != QAbstractSocket::IPv6Protocol)
            return false;
        const QStringView rest = hostPort.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
        port = rest.mid(1);
    } else if (const qsizetype colon = hostPort.lastIndexOf(u':'); colon >= 0) {
        port = hostPort.mid(colon + 1);
    }
    return std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The last "url" parameter of a deep link's query (the empty text when there is none);
// nothing when the link cannot be read or a part of its query cannot be decoded.
std::optional<QString> deepLinkUrl(QStringView link)
{
    const QStringView rest = link.mid(kDeepLinkScheme.size());
    const qsizetype hash = rest.indexOf(u'#');
    const QStringView beforeFragment = hash < 0 ? rest : rest.left(hash);
    const qsizetype question = beforeFragment.indexOf(u'?');
    const QStringView hierarchy = question < 0 ? beforeFragment : beforeFragment.left(question);
    if (hierarchy.startsWith(u"//")) {
        const QStringView authority = hierarchy.mid(2);
        const qsizetype slash = authority.indexOf(u'/');
        if (!authorityReadable(slash < 0 ? authority : authority.left(slash)))
            return std::nullopt;
    }
    if (question < 0)
        return QString();

    QString url;
    for (const QStringView pair : beforeFragment.mid(question + 1).split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        if (pair.isEmpty() || equals == 0)
            continue;
        const auto name = decodeFormComponent(equals < 0 ? pair : pair.left(equals));
        const auto value = decodeFormComponent(equals < 0 ? QStringView() : pair.mid(equals + 1));
        if (!name || !value)
            return std::nullopt;
        if (*name == kDeepLinkParameter)
            url = *value;
    }
    return url;
}

// A share link's display name: its fragment, percent-decoded when that is plain ASCII
// and decodes to UTF-8, otherwise exactly as written. "+" stays "+".
QString fragmentName(QStringView link)
{
    const qsizetype hash = link.indexOf(u'#');
    if (hash < 0)
        return QString();
    const QStringView fragment = link.mid(hash + 1);
    if (fragment.isEmpty() || !isAscii(fragment))
        return fragment.toString();
    const auto bytes = percentDecode(fragment, StrayPercent::Fail);
    if (!bytes)
        return fragment.toString();
    return text::decodeUtf8Strict(*bytes).value_or(fragment.toString());
}

} // namespace

std::optional<QString> SubStore::normalizeInput(QStringView input)
{
    QString text = text::trimmed(input);
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(kDeepLinkScheme, Qt::CaseInsensitive)) {
        const auto url = deepLinkUrl(text);
        if (!url)
            return std::nullopt;
        text = text::trimmed(*url);
    }
    if (text.startsWith(u"https://") || text.startsWith(u"http://") || isKey(text))
        return text;
    return std::nullopt;
}

bool SubStore::isKey(QStringView text)
{
    return std::any_of(std::begin(kKeySchemes), std::end(kKeySchemes),
        [text](const QString& scheme) { return text.startsWith(scheme); });
}

QList<TarnServer> SubStore::parseLinks(QStringView text)
{
    QList<TarnServer> servers;
    qsizetype namesCut = 0;
    for (const QString& piece : text::splitOnSpace(text)) {
        if (!piece.contains(u"://") || piece.contains(kHostPlaceholder) || !isKey(piece))
            continue;
        if (servers.size() == limits::kServersPerSubscription) {
            qWarning("subscription: more than %lld servers; the first %lld are kept",
                qlonglong(limits::kServersPerSubscription), qlonglong(limits::kServersPerSubscription));
            break;
        }
        TarnServer server { piece, fragmentName(piece) };
        namesCut += server.cutLongName() ? 1 : 0;
        if (server.name.isEmpty())
            server.name = kUnnamedServer + QString::number(servers.size() + 1);
        servers.append(std::move(server));
    }
    if (namesCut > 0) {
        qCWarning(lcSubscriptions, "subscription: %lld server names longer than %lld characters were cut",
            qlonglong(namesCut), qlonglong(limits::kStoredNameChars));
    }
    return servers;
}
