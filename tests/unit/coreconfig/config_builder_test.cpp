#include "core/format_error.h"
#include "engine/bypass.h"
#include "engine/config_builder.h"
#include "engine/core_contract.h"
#include "engine/rule_sets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using coreconfig::buildConfigFromLinks;

namespace {

// A control secret of the generated shape (64 hex digits).
const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The configuration around the outbounds, written out literally.
const std::string kProxied
    = R"(["bambulab.com","makerworld.com","openai.com","chatgpt.com","oaistatic.com","oaiusercontent.com","anthropic.com","claude.ai","claude.com","claudeusercontent.com","instagram.com","cdninstagram.com","ig.me","x.com","twitter.com","twimg.com","t.co","discord.com","discord.gg","discordapp.com","discordapp.net","github.com","githubusercontent.com","githubassets.com","tarnvpn.com"])";
const std::string kDirect = R"(["r2.cloudflarestorage.com","ollama.com","ollama.ai"])";
const std::string kRussian
    = R"(["ru","su","xn--p1ai","gosuslugi.ru","nalog.gov.ru","mos.ru","sberbank.ru","tbank.ru","vtb.ru","alfabank.ru","gazprombank.ru","raiffeisen.ru","sovcombank.ru","nspk.ru","yoomoney.ru","ozon.ru","wildberries.ru","avito.ru","yastatic.net","yandex.net","vk.com","userapi.com","vk.me","mail.ru","ok.ru","mycdn.me"])";
// The DNS rule names this shorter list, while the route rule uses kAllSets, which also has
// geoip-ru.
const std::string kGeosite
    = R"(["geosite-ru","geosite-gov-ru","geosite-yandex","geosite-vk","geosite-mailru"])";
const std::string kAllSets
    = R"(["geoip-ru","geosite-ru","geosite-gov-ru","geosite-yandex","geosite-vk","geosite-mailru"])";

// The text stops inside the open "outbounds" array: the caller appends nodes with no comma in
// front of the first, then tail() closes the array.
std::string head(bool ruDirect)
{
    std::string dnsRules = R"([{"outbound":"any","server":"dns-local"},{"domain_suffix":)" + kProxied
        + R"(,"server":"dns-remote"},{"domain_suffix":)" + kDirect + R"(,"server":"dns-local"})";
    // The extra rules come after the fixed ones, so the proxied and direct lists keep their place
    // ahead of them. The closing bracket is added in the return statement.
    if (ruDirect) {
        dnsRules += R"(,{"domain_suffix":)" + kRussian + R"(,"server":"dns-local"},{"rule_set":)" + kGeosite
            + R"(,"server":"dns-local"})";
    }
    return R"({"log":{"level":"warn"},"dns":{"servers":[{"tag":"dns-remote","address":"1.1.1.1","detour":"proxy"},{"tag":"dns-local","address":"local","detour":"direct"}],"rules":)"
        + dnsRules
        + R"(],"final":"dns-remote","strategy":"ipv4_only"},"inbounds":[{"type":"tun","tag":"tun-in","interface_name":"tarn-tun","address":["172.19.0.5/30"],"auto_route":true,"route_exclude_address":["192.168.0.0/16"],"sniff":true,"domain_strategy":"ipv4_only","strict_route":true,"stack":"mixed"},{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":12434}],"outbounds":[)";
}

std::string tail(bool ruDirect, const std::string& ruleSetEntries)
{
    std::string rules
        = R"([{"protocol":"dns","outbound":"dns-out"},{"ip_is_private":true,"outbound":"direct"},{"domain_suffix":)"
        + kProxied + R"(,"outbound":"proxy"},{"domain_suffix":)" + kDirect + R"(,"outbound":"direct"})";
    if (ruDirect) {
        rules += R"(,{"domain_suffix":)" + kRussian + R"(,"outbound":"direct"},{"rule_set":)" + kAllSets
            + R"(,"outbound":"direct"})";
    }
    return R"(,{"type":"direct","tag":"direct"},{"type":"block","tag":"block"},{"type":"dns","tag":"dns-out"}],"route":{"rules":)"
        + rules + R"(],"final":"proxy","auto_detect_interface":true,"rule_set":[)" + ruleSetEntries
        + R"(]},"experimental":{"clash_api":{"external_controller":"127.0.0.1:9192","secret":")" + kSecret
        + R"("}}})";
}

// Expected node for a link from vlessLink(). That link names no port, flow, server name or
// fingerprint, so 443, the empty flow, the host itself and "chrome" are the values the builder has
// to fill in.
std::string tlsNode(const std::string& tag, const std::string& host)
{
    return R"({"type":"vless","tag":")" + tag + R"(","server":")" + host
        + R"(","server_port":443,"uuid":"11111111-2222-3333-4444-555555555555","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":")"
        + host + R"(","utls":{"enabled":true,"fingerprint":"chrome"}}})";
}

// Takes tags already quoted and joined by commas, in rotated order. The group carries the tag
// "proxy", the same one a lone node gets, so head() and tail() fit both cases.
std::string group(const std::string& tags)
{
    return R"({"type":"urltest","tag":"proxy","outbounds":[)" + tags
        + R"(],"url":"http://www.gstatic.com/generate_204","interval":"1m","tolerance":100,"interrupt_exist_connections":true})";
}

// The name is put in as it is, without percent-encoding. It is part of the link text that gets
// hashed, so changing a name can change the node order.
QString vlessLink(const QString& host, const QString& name)
{
    return "vless://11111111-2222-3333-4444-555555555555@" + host + "?security=tls#" + name;
}

// Three links whose first hashes to 2 mod 3 over UTF-16 units (the flag is two surrogate pairs);
// over UTF-8 bytes it would be 1, over code points 0.
const QStringList kThree {
    vlessLink("a.example", "Латвия 🇱🇻"),
    vlessLink("b.example", "Германия"),
    vlessLink("c.example", "Финляндия"),
};

class ConfigBuilder : public ::testing::Test {
protected:
    // An empty rule-set folder: every entry takes the remote form.
    QTemporaryDir emptyDir;
    // Made from emptyDir's path, so it has to be declared after it.
    RuleSetFolder noFiles { emptyDir.path() };

    std::string build(const QStringList& links, bool ruDirect = false, std::int64_t shift = 0)
    {
        return buildConfigFromLinks(links, ruDirect, shift, noFiles, false, kSecret);
    }
};

} // namespace

TEST_F(ConfigBuilder, OneNodeIsTheProxyItself)
{
    // A single node gets no group around it and is tagged "proxy" instead of "node-1".
    const QStringList one { vlessLink("a.example", "A") };
    EXPECT_EQ(build(one), head(false) + tlsNode("proxy", "a.example") + tail(false, ""));
}

TEST_F(ConfigBuilder, SeveralNodesRotateByShiftAndFirstLinkHash)
{
    // The table below holds only for this remainder, so the test stops here if the hash differs.
    ASSERT_EQ(coreconfig::linkHash(kThree[0]) % 3, 2u);
    const std::string a = tlsNode("node-1", "a.example"), b = tlsNode("node-2", "b.example"),
                      c = tlsNode("node-3", "c.example");
    struct Case {
        std::int64_t shift;
        std::string nodes;
    };
    // The first place is (hash + shift) mod 3, counted from 0. Shift 0 gives 2, so node-3 leads;
    // shift 1 gives 3 mod 3 = 0, so node-1; shift 2 gives 4 mod 3 = 1, so node-2. Shift 3001 acts
    // like shift 1. The nodes themselves are written in the same rotated order as the group's
    // list, while their tags keep the link positions.
    const Case cases[] = {
        { 0, group(R"("node-3","node-1","node-2")") + "," + c + "," + a + "," + b },
        { 1, group(R"("node-1","node-2","node-3")") + "," + a + "," + b + "," + c },
        { 2, group(R"("node-2","node-3","node-1")") + "," + b + "," + c + "," + a },
        { 3 * 1000 + 1, group(R"("node-1","node-2","node-3")") + "," + a + "," + b + "," + c },
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(kThree, false, c.shift), head(false) + c.nodes + tail(false, "")) << c.shift;
}

// Known answers worked out apart from the program: FNV-1a over UTF-16 units, each product
// taken mod 2^32 and cut to its low 31 bits. The link "a" by hand: (0x811c9dc5 ^ 0x61) *
// 16777619 = 0x811d68e40c292c, mod 2^32 0xe40c292c, low 31 bits 0x640c292c = 1678518572.
// A top bit carried into the next step changes only the top bit of that step's product, so
// without the cut the result differs exactly where the plain 32-bit FNV-1a value (in the
// comments) has its top bit set: with three nodes that moves the first place (2^31 mod 3 = 2);
// with a power-of-two node count it would not.
TEST_F(ConfigBuilder, TheRotationFollowsTheFirstLinksHashWorkedOutByHand)
{
    struct Case {
        QString first; // links: this, then vless links at b., c. (and d. when it is no node)
        bool firstIsNode;
        std::int64_t shift;
        std::uint32_t hash;
        std::vector<int> order; // link positions, first place first
    };
    // Example: 139365545 mod 3 = 2, so the third node leads and the order is 3, 1, 2. For
    // 1246483158 the remainder is 0: shift 0 starts at node 1, and shift 4 starts at node 2, as 4
    // mod 3 = 1. The link "a" has remainder 2 as well, but its nodes are at positions 2, 3 and 4,
    // so position 4 leads.
    const Case cases[] = {
        { vlessLink("a.example", "Латвия 🇱🇻"), true, 0, 139365545, { 3, 1, 2 } }, // 0x084e8ca9
        { vlessLink("a.example", "Германия"), true, 0, 1052939545, { 2, 3, 1 } }, // 0x3ec29519
        { vlessLink("a.example", "Нидерланды"), true, 0, 1246483158, { 1, 2, 3 } }, // 0xca4bd2d6
        { vlessLink("a.example", "Нидерланды"), true, 4, 1246483158, { 2, 3, 1 } },
        { vlessLink("a.example", "Польша"), true, 0, 1840824569, { 3, 1, 2 } }, // 0xedb8c0f9
        { vlessLink("a.example", "Финляндия"), true, 0, 2010928228, { 2, 3, 1 } }, // 0xf7dc5464
        { "a", false, 0, 1678518572, { 4, 2, 3 } }, // 0xe40c292c
        { vlessLink("a.example", "A"), true, 1, 852278022, { 2, 3, 1 } }, // 0x32ccbb06
    };
    // Turns a link position, counted from 1, into its host: 1 gives "a.example", 4 gives
    // "d.example".
    const auto host = [](int position) { return std::string(1, char('a' + position - 1)) + ".example"; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString() + " shift " + std::to_string(c.shift));
        EXPECT_EQ(coreconfig::linkHash(c.first), c.hash);
        QStringList links { c.first };
        // When the first link is no node, a fourth link makes up for it, so there are three nodes
        // and the remainder is taken by 3 in every case.
        for (int position = 2; position <= (c.firstIsNode ? 3 : 4); ++position)
            links << vlessLink(QString::fromStdString(host(position)), "N");
        std::string tags, nodes;
        for (const int position : c.order) {
            // Numbered by position among the links, not among the nodes, so with the link "a" in
            // front the tags run from node-2 to node-4.
            const std::string tag = "node-" + std::to_string(position);
            tags += (tags.empty() ? "\"" : ",\"") + tag + "\"";
            // Every node gets a comma in front because the group always precedes it here.
            nodes += "," + tlsNode(tag, host(position));
        }
        EXPECT_EQ(build(links, false, c.shift), head(false) + group(tags) + nodes + tail(false, ""));
    }
}

TEST_F(ConfigBuilder, SkippedLinksKeepTheirPositionInTagsAndTheFirstLinkSeedsTheHash)
{
    const QString vmess = "vmess://eyJhZGQiOiJ2bS5leGFtcGxlLmNvbSJ9#VM";
    // Two links are usable, so an odd hash puts the second of them first: node-4 comes before
    // node-2. The hash is taken from the vmess link although that link yields no node.
    ASSERT_EQ(coreconfig::linkHash(vmess) % 2, 1u);
    // Only the second and fourth links become nodes. The others drop out without an error: a
    // different scheme, a scheme in capitals, and an unknown fingerprint.
    const QStringList links { vmess, vlessLink("b.example", "B"), QStringLiteral("VLESS://x@caps.example#C"),
        vlessLink("d.example", "D"), QStringLiteral("vless://id@bad.example?fp=unknown#E") };
    const std::string b = tlsNode("node-2", "b.example"), d = tlsNode("node-4", "d.example");
    EXPECT_EQ(
        build(links), head(false) + group(R"("node-4","node-2")") + "," + d + "," + b + tail(false, ""));
}

TEST_F(ConfigBuilder, RussianDirectAddsRulesAndRuleSets)
{
    const QStringList one { vlessLink("a.example", "A") };
    std::string remote;
    for (const char* tag :
        { "geoip-ru", "geosite-ru", "geosite-gov-ru", "geosite-yandex", "geosite-vk", "geosite-mailru" }) {
        remote += std::string(remote.empty() ? "" : ",") + R"({"type":"remote","tag":")" + tag
            + R"(","format":"binary","url":"","download_detour":"proxy"})";
    }
    EXPECT_EQ(build(one, true), head(true) + tlsNode("proxy", "a.example") + tail(true, remote));

    // With the files present the entries are local, and the local rewrite has nothing to do.
    QTemporaryDir shipped;
    std::string local;
    for (const char* tag :
        { "geoip-ru", "geosite-ru", "geosite-gov-ru", "geosite-yandex", "geosite-vk", "geosite-mailru" }) {
        QFile file(shipped.filePath(QString::fromLatin1(tag) + ".srs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString path = QDir::toNativeSeparators(file.fileName());
        local += std::string(local.empty() ? "" : ",") + R"({"type":"local","tag":")" + tag
            + R"(","format":"binary","path":")" + path.toStdString() + R"("})";
    }
    const RuleSetFolder folder(shipped.path());
    const std::string config = buildConfigFromLinks(one, true, 0, folder, false, kSecret);
    EXPECT_EQ(config, head(true) + tlsNode("proxy", "a.example") + tail(true, local));
    EXPECT_EQ(coreconfig::useLocalRuleSets(config, folder), config);
    EXPECT_EQ(buildConfigFromLinks(one, true, 0, folder, false, kSecret), config)
        << "byte-identical for the same inputs";
}

TEST_F(ConfigBuilder, BypassFragmentsEveryNodeButNotTheGroup)
{
    const std::string config = build(kThree);
    const std::string bypassed = coreconfig::applyBypass(config, true);
    std::string expected = config;
    for (std::size_t at = 0; (at = expected.find(R"("fingerprint":"chrome"}}})", at)) != std::string::npos;)
        expected.replace(at, 25, R"("fingerprint":"chrome"},"fragment":true}})"), at += 25;
    EXPECT_EQ(bypassed, expected);
    EXPECT_EQ(buildConfigFromLinks(kThree, false, 0, noFiles, true, kSecret), expected)
        << "built with the bypass";
    EXPECT_EQ(coreconfig::applyBypass(bypassed, true), bypassed);
    EXPECT_EQ(coreconfig::applyBypass(config, false), config);
}

// Linux's tun inbound names its rule priority and table, which tarn-netclean removes by number,
// and its route marks the core's sockets for the traffic guard; nothing else differs, and the
// text without them stays as it was.
TEST_F(ConfigBuilder, PinnedRoutingAddsTheCoresRulePriorityTableAndMarkOnly)
{
    for (const bool ruDirect : { false, true }) {
        std::string expected = buildConfigFromLinks(kThree, ruDirect, 0, noFiles, true, kSecret);
        const std::string stack = R"("strict_route":true,"stack":"mixed"})";
        const std::size_t at = expected.find(stack);
        ASSERT_NE(at, std::string::npos);
        expected.insert(at + stack.size() - 1, R"(,"iproute2_table_index":2022,"iproute2_rule_index":9000)");
        const std::string detect = R"("auto_detect_interface":true)";
        const std::size_t route = expected.find(detect);
        ASSERT_NE(route, std::string::npos);
        expected.insert(route + detect.size(), R"(,"default_mark":29793)");
        EXPECT_EQ(
            buildConfigFromLinks(kThree, ruDirect, 0, noFiles, true, kSecret, coreconfig::TunRouting::Pinned),
            expected)
            << ruDirect;
    }
    EXPECT_EQ(coreconfig::kThisSystemTunRouting,
#ifdef __linux__
        coreconfig::TunRouting::Pinned
#else
        coreconfig::TunRouting::Unnamed
#endif
    );
}

TEST_F(ConfigBuilder, AFreshBuildIsWhatTheRewritesMakeOfAPlainOne)
{
    // Every other rule set shipped, so both forms of an entry meet in one list.
    QTemporaryDir half;
    for (std::size_t i = 0; i < corecontract::kRuleSetTags.size(); i += 2) {
        QFile file(half.filePath(QString::fromLatin1(corecontract::kRuleSetTags[i].data()) + ".srs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const RuleSetFolder halfShipped(half.path());
    const QString reality = QStringLiteral("vless://id-1@r.example:8443?security=reality&pbk="
                                           "q0Ptp3ZzSEwXVW5GWaGMdJVx9qJ4Xe6LbYmw5eXg2Ds&sid=0a1b#Нидерланды");
    const QString alpn = QStringLiteral("vless://id-2@t.example?security=tls&alpn=h2,http/1.1&fp=firefox#T");
    const QString quoted = QStringLiteral("vless://id-%223@q.example?sni=a%5Cb%22c#Q");
    const QString vmess = QStringLiteral("vmess://eyJhZGQiOiJ2bS5leGFtcGxlLmNvbSJ9#VM");
    const QStringList linkSets[] = {
        { vlessLink("a.example", "A") },
        kThree,
        { vmess, reality, alpn, quoted, QStringLiteral("vless://id@bad.example?fp=unknown#E") },
        { reality },
    };
    const RuleSetFolder* folders[] = { &noFiles, &halfShipped };
    for (const QStringList& links : linkSets) {
        for (const bool ruDirect : { false, true }) {
            for (const bool bypass : { false, true }) {
                for (const RuleSetFolder* folder : folders) {
                    SCOPED_TRACE(links.join(' ').toStdString() + (ruDirect ? " ru-direct" : "")
                        + (bypass ? " bypass" : "") + " " + folder->path().toStdString());
                    const std::string plain
                        = buildConfigFromLinks(links, ruDirect, 1, noFiles, false, kSecret);
                    const std::string rewritten
                        = coreconfig::applyBypass(coreconfig::useLocalRuleSets(plain, *folder), bypass);
                    EXPECT_EQ(buildConfigFromLinks(links, ruDirect, 1, *folder, bypass, kSecret), rewritten);
                }
            }
        }
    }
}

TEST_F(ConfigBuilder, NoUsableLinkIsBadVlessKey)
{
    // No links at all, only foreign schemes, and vless links that cannot be used: an empty id,
    // reality without a key, and a leading space, which is not trimmed here.
    const QStringList cases[] = {
        {},
        { "vmess://abc", "trojan://x@y:1" },
        { "vless://@h.example", "vless://id@h.example?security=reality", " vless://id@h.example" },
    };
    for (const auto& links : cases) {
        try {
            build(links);
            // Reached only when build() did not throw. An exception of another type passes the
            // handler below and is reported by GoogleTest as a failure.
            ADD_FAILURE() << links.join(' ').toStdString();
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "bad vless key");
        }
    }
}
