#include "engine/config_builder.h"

#include "core/format_error.h"
#include "engine/config_settings.h"
#include "engine/core_contract.h"
#include "engine/vless_outbound.h"

#include <algorithm>

namespace coreconfig {

namespace cc = corecontract;
namespace cs = configsettings;

namespace {

template <std::size_t N> Json list(const std::array<std::string_view, N> &items)
{
    Json out = Json::array();
    for (const auto item : items) {
        if (item.empty())
            throw std::logic_error("a fixed list has a gap");
        out.push_back(item);
    }
    return out;
}

Json geositeTags()
{
    Json out = Json::array();
    for (const auto tag : cc::kRuleSetTags) {
        if (tag.starts_with("geosite-"))
            out.push_back(tag);
    }
    return out;
}

// The nodes in input order; a link that is not VLESS or that the core could not use costs
// only itself, and tags count every link so that they name the link's position.
Json nodesFrom(const QStringList &links)
{
    Json nodes = Json::array();
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (!links[i].startsWith(QLatin1String("vless://")))
            continue;
        try {
            nodes.push_back(
                vlessOutbound(links[i], QLatin1String(cc::kNodeTagPrefix) + QString::number(i + 1)));
        } catch (const std::exception &) {
        }
    }
    return nodes;
}

Json outboundPool(Json nodes, const QStringList &links, std::int64_t nodeShift)
{
    if (nodes.size() == 1) {
        nodes[0]["tag"] = cc::kProxyTag;
        return nodes;
    }
    const auto count = std::int64_t(nodes.size());
    const std::int64_t r
        = ((nodeShift % count + std::int64_t(linkHash(links.first()))) % count + count) % count;
    std::rotate(nodes.begin(), nodes.begin() + r, nodes.end());

    Json tags = Json::array();
    for (const Json &node : nodes)
        tags.push_back(node["tag"]);
    Json group = Json::object();
    group["type"] = "urltest";
    group["tag"] = cc::kProxyTag;
    group["outbounds"] = std::move(tags);
    group["url"] = cs::kLatencyTestUrl;
    group["interval"] = "1m";
    group["tolerance"] = 100;
    group["interrupt_exist_connections"] = true;

    Json pool = Json::array({std::move(group)});
    for (Json &node : nodes)
        pool.push_back(std::move(node));
    return pool;
}

Json dnsSection(bool ruDirect)
{
    Json rules = Json::array({
        Json{{"outbound", "any"}, {"server", cc::kDnsLocalTag}},
        Json{{"domain_suffix", list(cs::kProxiedDomains)}, {"server", cc::kDnsRemoteTag}},
        Json{{"domain_suffix", list(cs::kDirectDomains)}, {"server", cc::kDnsLocalTag}},
    });
    if (ruDirect) {
        rules.push_back(
            Json{{"domain_suffix", list(cs::kRussianDirectDomains)}, {"server", cc::kDnsLocalTag}});
        rules.push_back(Json{{"rule_set", geositeTags()}, {"server", cc::kDnsLocalTag}});
    }
    return Json{
        {"servers",
            Json::array({
                Json{{"tag", cc::kDnsRemoteTag}, {"address", cs::kRemoteResolver}, {"detour", cc::kProxyTag}},
                Json{{"tag", cc::kDnsLocalTag}, {"address", "local"}, {"detour", cc::kDirectTag}},
            })},
        {"rules", std::move(rules)},
        {"final", cc::kDnsRemoteTag},
        {"strategy", "ipv4_only"},
    };
}

Json inbounds()
{
    return Json::array({
        Json{{"type", "tun"}, {"tag", cc::kTunInTag}, {"interface_name", cc::kTunInterfaceName},
            {"address", Json::array({cc::kTunAddressCidr})}, {"auto_route", true},
            {"route_exclude_address", Json::array({cc::kTunRouteExclude})}, {"sniff", true},
            {"domain_strategy", "ipv4_only"}, {"strict_route", true}, {"stack", "mixed"}},
        Json{{"type", "mixed"}, {"tag", cc::kMixedInTag}, {"listen", cc::kLoopbackHost},
            {"listen_port", cc::kProxyPort}},
    });
}

Json routeSection(bool ruDirect, const RuleSetFolder &folder)
{
    Json rules = Json::array({
        Json{{"protocol", "dns"}, {"outbound", cc::kDnsOutTag}},
        Json{{"ip_is_private", true}, {"outbound", cc::kDirectTag}},
        Json{{"domain_suffix", list(cs::kProxiedDomains)}, {"outbound", cc::kProxyTag}},
        Json{{"domain_suffix", list(cs::kDirectDomains)}, {"outbound", cc::kDirectTag}},
    });
    Json ruleSets = Json::array();
    if (ruDirect) {
        rules.push_back(
            Json{{"domain_suffix", list(cs::kRussianDirectDomains)}, {"outbound", cc::kDirectTag}});
        rules.push_back(Json{{"rule_set", list(cc::kRuleSetTags)}, {"outbound", cc::kDirectTag}});
        for (const auto tag : cc::kRuleSetTags) {
            const QString name = QString::fromLatin1(tag.data(), qsizetype(tag.size()));
            ruleSets.push_back(ruleSet(folder, name, name + QLatin1String(cc::kRuleSetExtension), QString()));
        }
    }
    return Json{
        {"rules", std::move(rules)},
        {"final", cc::kProxyTag},
        {"auto_detect_interface", true},
        {"rule_set", std::move(ruleSets)},
    };
}

} // namespace

std::uint32_t linkHash(const QString &link)
{
    std::uint32_t h = 0x811c9dc5u;
    for (const QChar unit : link)
        h = ((h ^ unit.unicode()) * 16777619u) & 0x7fffffffu;
    return h;
}

std::string buildConfigFromLinks(
    const QStringList &links, bool ruDirect, std::int64_t nodeShift, const RuleSetFolder &folder)
{
    Json nodes = nodesFrom(links);
    if (nodes.empty())
        throw FormatError(QStringLiteral("bad vless key"));

    Json outbounds = outboundPool(std::move(nodes), links, nodeShift);
    outbounds.push_back(Json{{"type", "direct"}, {"tag", cc::kDirectTag}});
    outbounds.push_back(Json{{"type", "block"}, {"tag", cc::kBlockTag}});
    outbounds.push_back(Json{{"type", "dns"}, {"tag", cc::kDnsOutTag}});

    const Json config{
        {"log", Json{{"level", "warn"}}},
        {"dns", dnsSection(ruDirect)},
        {"inbounds", inbounds()},
        {"outbounds", std::move(outbounds)},
        {"route", routeSection(ruDirect, folder)},
        {"experimental", Json{{"clash_api", Json{{"external_controller", cc::kControlAddress}}}}},
    };
    return json::compact(config);
}

} // namespace coreconfig
