#include "engine/config_builder.h"

#include "core/format_error.h"
#include "engine/config_settings.h"
#include "engine/core_contract.h"
#include "engine/traffic_guard_contract.h"
#include "engine/vless_outbound.h"

#include <algorithm>
#include <cstring>

namespace coreconfig {

namespace cc = corecontract;
namespace cs = configsettings;

namespace {

template <std::size_t N> Json list(const std::array<std::string_view, N>& items)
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

// One node, already written out into the configuration text behind a comma: a large
// subscription never holds a tree of every node, nor a heap block per node.
struct Node {
    qsizetype linkIndex;
    std::size_t textBegin;
};

// A generous guess at the text the nodes take: unused capacity costs address space only, while
// growing the text would copy it whole.
std::size_t nodesTextGuess(const QStringList& links)
{
    std::size_t units = 0;
    for (const QString& link : links)
        units += std::size_t(link.size());
    return units * 3 / 2 + std::size_t(links.size()) * 256;
}

// Appends the nodes in input order, each behind a comma; a link that is not VLESS or that the
// core could not use costs only itself, and tags count every link so that they name the link's
// position.
std::vector<Node> appendNodes(std::string& out, const QStringList& links, bool bypass)
{
    std::vector<Node> nodes;
    nodes.reserve(std::size_t(links.size()));
    std::string tag(cc::kNodeTagPrefix);
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (!links[i].startsWith(QLatin1String("vless://")))
            continue;
        tag.resize(std::string_view(cc::kNodeTagPrefix).size());
        tag += std::to_string(i + 1);
        const std::size_t begin = out.size();
        try {
            out += ',';
            appendVlessOutbound(out, links[i], tag, bypass);
            nodes.push_back({ i, begin });
        } catch (const std::exception&) {
            out.resize(begin);
        }
    }
    return nodes;
}

// The latency-test group over the nodes in the order given, as JSON text.
std::string urlTestGroup(const std::vector<Node>& nodes)
{
    Json head = Json::object();
    head["type"] = "urltest";
    head["tag"] = cc::kProxyTag;
    Json rest = Json::object();
    rest["url"] = cs::kLatencyTestUrl;
    rest["interval"] = "1m";
    rest["tolerance"] = 100;
    rest["interrupt_exist_connections"] = true;

    std::string group = json::compact(head);
    group.pop_back();
    group += R"(,"outbounds":[)";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0)
            group += ',';
        group += '"';
        group += cc::kNodeTagPrefix;
        group += std::to_string(nodes[i].linkIndex + 1);
        group += '"';
    }
    group += "],";
    group.append(json::compact(rest), 1);
    return group;
}

// Rewrites the text from begin on as front, then the text from middle on, then the text between
// begin and middle: the group goes before the nodes, which turn without a copy of them all.
void putInFront(std::string& out, std::size_t begin, std::size_t middle, const std::string& front)
{
    const std::string skipped = out.substr(begin, middle - begin);
    const std::size_t moved = out.size() - middle;
    out.resize(out.size() + front.size());
    char* const at = out.data() + begin;
    std::memmove(at + front.size(), out.data() + middle, moved);
    std::memcpy(at + front.size() + moved, skipped.data(), skipped.size());
    std::memcpy(at, front.data(), front.size());
}

// Turns the nodes appended from poolBegin on into the pool's entries: the only node becomes the
// proxy itself, several go behind a latency-test group in rotated order. Throws "bad vless key"
// when there is no node.
void finishOutboundPool(std::string& out, std::size_t poolBegin, std::vector<Node> nodes,
    const QStringList& links, std::int64_t nodeShift, bool bypass)
{
    if (nodes.empty())
        throw FormatError(kBadVlessKey);
    if (nodes.size() == 1) {
        // The same entry under the proxy's tag.
        out.resize(poolBegin);
        appendVlessOutbound(out, links[nodes[0].linkIndex], cc::kProxyTag, bypass);
        return;
    }
    const auto count = std::int64_t(nodes.size());
    const std::int64_t r
        = ((nodeShift % count + std::int64_t(linkHash(links.first()))) % count + count) % count;
    std::rotate(nodes.begin(), nodes.begin() + r, nodes.end());
    putInFront(out, poolBegin, nodes.front().textBegin, urlTestGroup(nodes));
}

Json dnsSection(bool ruDirect)
{
    Json rules = Json::array({
        Json { { "outbound", "any" }, { "server", cc::kDnsLocalTag } },
        Json { { "domain_suffix", list(cs::kProxiedDomains) }, { "server", cc::kDnsRemoteTag } },
        Json { { "domain_suffix", list(cs::kDirectDomains) }, { "server", cc::kDnsLocalTag } },
    });
    if (ruDirect) {
        rules.push_back(
            Json { { "domain_suffix", list(cs::kRussianDirectDomains) }, { "server", cc::kDnsLocalTag } });
        rules.push_back(Json { { "rule_set", geositeTags() }, { "server", cc::kDnsLocalTag } });
    }
    return Json {
        { "servers",
            Json::array({
                Json { { "tag", cc::kDnsRemoteTag }, { "address", cs::kRemoteResolver },
                    { "detour", cc::kProxyTag } },
                Json { { "tag", cc::kDnsLocalTag }, { "address", "local" }, { "detour", cc::kDirectTag } },
            }) },
        { "rules", std::move(rules) },
        { "final", cc::kDnsRemoteTag },
        { "strategy", "ipv4_only" },
    };
}

Json inbounds(TunRouting routing)
{
    Json tun { { "type", "tun" }, { "tag", cc::kTunInTag }, { "interface_name", cc::kTunInterfaceName },
        { "address", Json::array({ cc::kTunAddressCidr }) }, { "auto_route", true },
        { "route_exclude_address", Json::array({ cc::kTunRouteExclude }) }, { "sniff", true },
        { "domain_strategy", "ipv4_only" }, { "strict_route", true }, { "stack", "mixed" } };
    if (routing == TunRouting::Pinned) {
        tun["iproute2_table_index"] = cc::kTunRouteTable;
        tun["iproute2_rule_index"] = cc::kTunRuleFirst;
    }
    return Json::array({
        std::move(tun),
        Json { { "type", "mixed" }, { "tag", cc::kMixedInTag }, { "listen", cc::kLoopbackHost },
            { "listen_port", cc::kProxyPort } },
    });
}

Json routeSection(bool ruDirect, const RuleSetFolder& folder, TunRouting routing)
{
    Json rules = Json::array({
        Json { { "protocol", "dns" }, { "outbound", cc::kDnsOutTag } },
        Json { { "ip_is_private", true }, { "outbound", cc::kDirectTag } },
        Json { { "domain_suffix", list(cs::kProxiedDomains) }, { "outbound", cc::kProxyTag } },
        Json { { "domain_suffix", list(cs::kDirectDomains) }, { "outbound", cc::kDirectTag } },
    });
    Json ruleSets = Json::array();
    if (ruDirect) {
        rules.push_back(
            Json { { "domain_suffix", list(cs::kRussianDirectDomains) }, { "outbound", cc::kDirectTag } });
        rules.push_back(Json { { "rule_set", list(cc::kRuleSetTags) }, { "outbound", cc::kDirectTag } });
        for (const auto tag : cc::kRuleSetTags) {
            const QString name = QString::fromLatin1(tag.data(), qsizetype(tag.size()));
            ruleSets.push_back(ruleSet(folder, name, name + QLatin1String(cc::kRuleSetExtension), QString()));
        }
    }
    Json route {
        { "rules", std::move(rules) },
        { "final", cc::kProxyTag },
        { "auto_detect_interface", true },
    };
    // Linux: every socket of the core carries the mark by which the traffic guard lets it pass.
    if (routing == TunRouting::Pinned)
        route["default_mark"] = guardcontract::kCoreRoutingMark;
    route["rule_set"] = std::move(ruleSets);
    return route;
}

} // namespace

std::uint32_t linkHash(const QString& link)
{
    std::uint32_t h = 0x811c9dc5u;
    for (const QChar unit : link)
        h = ((h ^ unit.unicode()) * 16777619u) & 0x7fffffffu;
    return h;
}

std::string buildConfigFromLinks(const QStringList& links, bool ruDirect, std::int64_t nodeShift,
    const RuleSetFolder& folder, bool bypass, const std::string& controlSecret, TunRouting routing)
{
    const Json specials = Json::array({
        Json { { "type", "direct" }, { "tag", cc::kDirectTag } },
        Json { { "type", "block" }, { "tag", cc::kBlockTag } },
        Json { { "type", "dns" }, { "tag", cc::kDnsOutTag } },
    });
    // Written member by member, so that every node goes straight into the one text.
    std::string text;
    text.reserve(nodesTextGuess(links) + 16384);
    text += R"({"log":)" + json::compact(Json { { "level", "warn" } });
    text += R"(,"dns":)" + json::compact(dnsSection(ruDirect));
    text += R"(,"inbounds":)" + json::compact(inbounds(routing));
    text += R"(,"outbounds":[)";
    const std::size_t poolBegin = text.size();
    finishOutboundPool(text, poolBegin, appendNodes(text, links, bypass), links, nodeShift, bypass);
    for (const Json& special : specials)
        text += ',' + json::compact(special);
    text += ']';
    text += R"(,"route":)" + json::compact(routeSection(ruDirect, folder, routing));
    text += R"(,"experimental":)"
        + json::compact(Json { { "clash_api",
            Json { { "external_controller", cc::loopbackAddress(cc::kControlPort).toStdString() },
                { "secret", controlSecret } } } });
    text += '}';
    return text;
}

} // namespace coreconfig
