#include "engine/vless_outbound.h"

#include "core/format_error.h"

#include <QByteArray>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <array>

namespace coreconfig {

namespace {

const QString kBadKey = QStringLiteral("bad vless key");

// uTLS fingerprints the core knows; any other name stops it at start-up.
constexpr std::array<std::string_view, 10> kFingerprints{
    "chrome",
    "firefox",
    "edge",
    "safari",
    "360",
    "qq",
    "ios",
    "android",
    "random",
    "randomized",
};

[[noreturn]] void refuse()
{
    throw FormatError(kBadKey);
}

QString percentDecoded(QByteArrayView encoded)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toByteArray()));
}

// Query parameters by exact name, percent-decoded; a repeated name keeps its last value.
QHash<QString, QString> queryParameters(const QUrl &url)
{
    QHash<QString, QString> parameters;
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray &piece : query.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        if (equals == 0 || piece.isEmpty())
            continue;
        if (equals < 0)
            parameters.insert(percentDecoded(piece), QString());
        else
            parameters.insert(percentDecoded(piece.first(equals)), percentDecoded(piece.sliced(equals + 1)));
    }
    return parameters;
}

bool isUrlSafeBase64Of32Bytes(const QString &key)
{
    // 32 bytes are 43 characters without padding.
    return key.size() == 43 && std::all_of(key.begin(), key.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'_';
    });
}

bool isShortId(const QString &id)
{
    return id.size() <= 16 && id.size() % 2 == 0 && std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

bool isKnownFingerprint(const QString &fingerprint)
{
    const std::string name = fingerprint.toStdString();
    return std::find(kFingerprints.begin(), kFingerprints.end(), name) != kFingerprints.end();
}

bool isKnownFlow(const QString &flow)
{
    return flow.isEmpty() || flow == QLatin1String("xtls-rprx-vision");
}

QStringList alpnList(const QString &value)
{
    QStringList protocols;
    for (const QString &piece : value.split(u',')) {
        const QString protocol = piece.trimmed();
        if (!protocol.isEmpty())
            protocols.append(protocol);
    }
    return protocols;
}

QString valueOr(const QHash<QString, QString> &parameters, const QString &name, const QString &fallback)
{
    const auto it = parameters.constFind(name);
    return it == parameters.cend() ? fallback : *it;
}

} // namespace

Json vlessOutbound(const QString &link, const QString &tag)
{
    const QUrl url(link.section(u'#', 0, 0), QUrl::StrictMode);
    if (!url.isValid())
        throw FormatError(QStringLiteral("not a URI: ") + url.errorString());

    const QString id = percentDecoded(url.userInfo(QUrl::FullyEncoded).toUtf8());
    const QString host = url.host(QUrl::FullyDecoded);
    const int linkPort = url.port(0);
    const int port = linkPort == 0 ? 443 : linkPort;

    const QHash<QString, QString> parameters = queryParameters(url);
    const QString serverName
        = valueOr(parameters, QStringLiteral("sni"), valueOr(parameters, QStringLiteral("peer"), host));
    const QString publicKey = parameters.value(QStringLiteral("pbk"));
    const QString shortId = parameters.value(QStringLiteral("sid"));
    QString fingerprint = parameters.value(QStringLiteral("fp"));
    if (fingerprint.isEmpty())
        fingerprint = QStringLiteral("chrome");
    const QString flow = parameters.value(QStringLiteral("flow"));
    const QString security = valueOr(parameters, QStringLiteral("security"),
        publicKey.isEmpty() ? QStringLiteral("tls") : QStringLiteral("reality"));
    const bool reality = security == QLatin1String("reality");

    if (id.isEmpty() || host.isEmpty() || (reality && publicKey.isEmpty()))
        refuse();
    // Values the core cannot use stop it at start-up with every other node: refuse them here,
    // so that a broken link costs only itself.
    if (!isKnownFingerprint(fingerprint) || !isKnownFlow(flow))
        refuse();
    if (reality && (!isUrlSafeBase64Of32Bytes(publicKey) || !isShortId(shortId)))
        refuse();

    Json tls = Json::object();
    tls["enabled"] = true;
    tls["server_name"] = json::toStd(serverName);
    tls["utls"] = Json{{"enabled", true}, {"fingerprint", json::toStd(fingerprint)}};
    if (reality) {
        tls["reality"] = Json{
            {"enabled", true}, {"public_key", json::toStd(publicKey)}, {"short_id", json::toStd(shortId)}};
    } else if (const QStringList alpn = alpnList(parameters.value(QStringLiteral("alpn"))); !alpn.isEmpty()) {
        Json list = Json::array();
        for (const QString &protocol : alpn)
            list.push_back(json::toStd(protocol));
        tls["alpn"] = std::move(list);
    }

    Json outbound = Json::object();
    outbound["type"] = "vless";
    outbound["tag"] = json::toStd(tag);
    outbound["server"] = json::toStd(host);
    outbound["server_port"] = port;
    outbound["uuid"] = json::toStd(id);
    outbound["flow"] = json::toStd(flow);
    outbound["connect_timeout"] = "15s";
    outbound["tls"] = std::move(tls);
    return outbound;
}

} // namespace coreconfig
