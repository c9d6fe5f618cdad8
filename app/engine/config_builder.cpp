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
    for (const auto item : items)
        out.push_back(item);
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

// One node, already written out into the nodes' shared text: a large subscription never holds
// a tree of every node, nor a heap block per node.
struct Node {
    qsizetype linkIndex;
    std::string tag;
    std::size_t textBegin, textSize;
};

struct Nodes {
    std::vector<Node> list;
    std::string text;
};

// The nodes in input order; a link that is not VLESS or that the core could not use costs
// only itself, and tags count every link so that they name the link's position.
Nodes nodesFrom(const QStringList &links)
{
    Nodes nodes;
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (!links[i].startsWith(QLatin1String("vless://")))
            continue;
        std::string tag = cc::kNodeTagPrefix + std::to_string(i + 1);
        try {
            const std::string text = vlessOutboundText(links[i], tag);
            nodes.list.push_back({i, std::move(tag), nodes.text.size(), text.size()});
            nodes.text += text;
        } catch (const std::exception &) {
        }
    }
    return nodes;
}

// Appends the pool's entries as JSON text, comma-separated.
void appendOutboundPool(std::string &out, Nodes nodes, const QStringList &links, std::int64_t nodeShift)
{
    if (nodes.list.size() == 1) {
        // The only node is the proxy itself: the same entry under the proxy's tag.
        out += vlessOutboundText(links[nodes.list[0].linkIndex], cc::kProxyTag);
        return;
    }
    const auto count = std::int64_t(nodes.list.size());
    const std::int64_t r
        = ((nodeShift % count + std::int64_t(linkHash(links.first()))) % count + count) % count;
    std::rotate(nodes.list.begin(), nodes.list.begin() + r, nodes.list.end());

    Json tags = Json::array();
    for (const Node &node : nodes.list)
        tags.push_back(node.tag);
    Json group = Json::object();
    group["type"] = "urltest";
    group["tag"] = cc::kProxyTag;
    group["outbounds"] = std::move(tags);
    group["url"] = cs::kLatencyTestUrl;
    group["interval"] = "1m";
    group["tolerance"] = 100;
    group["interrupt_exist_connections"] = true;

    out += json::compact(group);
    for (const Node &node : nodes.list) {
        out += ',';
        out.append(nodes.text, node.textBegin, node.textSize);
    }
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
    Nodes nodes = nodesFrom(links);
    if (nodes.list.empty())
        throw FormatError(QStringLiteral("bad vless key"));

    const Json specials = Json::array({
        Json{{"type", "direct"}, {"tag", cc::kDirectTag}},
        Json{{"type", "block"}, {"tag", cc::kBlockTag}},
        Json{{"type", "dns"}, {"tag", cc::kDnsOutTag}},
    });
    // Written member by member, so that the nodes go in as the text they already are.
    std::string text;
    text.reserve(nodes.text.size() * 21 / 20 + 16384);
    text += R"({"log":)" + json::compact(Json{{"level", "warn"}});
    text += R"(,"dns":)" + json::compact(dnsSection(ruDirect));
    text += R"(,"inbounds":)" + json::compact(inbounds());
    text += R"(,"outbounds":[)";
    appendOutboundPool(text, std::move(nodes), links, nodeShift);
    for (const Json &special : specials)
        text += ',' + json::compact(special);
    text += ']';
    text += R"(,"route":)" + json::compact(routeSection(ruDirect, folder));
    text += R"(,"experimental":)"
        + json::compact(Json{{"clash_api", Json{{"external_controller", cc::kControlAddress}}}});
    text += '}';
    return text;
}

} // namespace coreconfig
