// Our binary rule sets against the real core's decoder: for each shipped file, the core's
// "rule-set match" on the binary file, the same command on the compiler's JSON source, our own
// reader and a plain reading of the source agree on a table of lookups; "decompile" gives back
// the source's lists.
#include "real_core.h"
#include "srs_reader.h"
#include "srs_writer.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace {

// A file that cannot be opened gives a JSON null, which callers detect with is_object(); malformed
// JSON throws from parse.
nlohmann::json readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return nlohmann::json::parse(file.readAll().toStdString());
}

// The core's answer: it names the matching rule, or says nothing.
bool coreMatches(const QString& file, const char* format, const std::string& query)
{
    const realcore::Run run
        = realcore::run({ QStringLiteral("rule-set"), QStringLiteral("match"), QStringLiteral("-f"),
                            QString::fromLatin1(format), file, QString::fromStdString(query) },
            QDir::tempPath(), QProcessEnvironment::systemEnvironment());
    // The command is expected to exit with 0 whether or not a rule matches, so the answer has to
    // come from the output. A nonzero code means the lookup itself failed.
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return run.output.contains("match rules.");
}

// The source read plainly: a suffix matches itself and every subdomain, a CIDR its range.
bool sourceMatches(const nlohmann::json& source, const std::string& query)
{
    // A host name does not parse as an address and leaves this null, which decides below which
    // lists apply to the query.
    const QHostAddress address(QString::fromStdString(query));
    for (const auto& rule : source["rules"]) {
        for (const auto& cidr : rule.value("ip_cidr", nlohmann::json::array())) {
            if (!address.isNull()
                && address.isInSubnet(QHostAddress::parseSubnet(QString::fromStdString(cidr))))
                return true;
        }
        // An address is compared with ranges alone; otherwise a keyword could match the digits of
        // its text form.
        if (!address.isNull())
            continue;
        for (const auto& suffix : rule.value("domain_suffix", nlohmann::json::array())) {
            const std::string s = suffix;
            // The added dot keeps matches on label borders: for "ru", "a.ru" matches and "aru"
            // does not.
            if (query == s || (query.size() > s.size() && query.ends_with("." + s)))
                return true;
        }
        for (const auto& domain : rule.value("domain", nlohmann::json::array()))
            if (query == domain)
                return true;
        for (const auto& keyword : rule.value("domain_keyword", nlohmann::json::array()))
            if (query.find(keyword.get<std::string>()) != std::string::npos)
                return true;
    }
    return false;
}

// Lookups made from the source itself: each suffix, a subdomain of it, a near miss glued to
// it; for ranges, the first and last address of some ranges and the addresses just outside.
std::vector<std::string> lookupsFor(const nlohmann::json& source)
{
    // These go to every rule set, so each table also holds queries that were not derived from its
    // own entries.
    std::vector<std::string> lookups { "example.com", "8.8.8.8", "2001:4860:4860::8888", "10.1.2.3" };
    for (const auto& rule : source["rules"]) {
        for (const auto& suffix : rule.value("domain_suffix", nlohmann::json::array())) {
            const std::string s = suffix;
            lookups.insert(lookups.end(), { s, "www." + s, "x" + s, s + ".evil.example" });
        }
        const auto cidrs = rule.value("ip_cidr", nlohmann::json::array());
        // Thins long lists, as each lookup starts the core twice. 100 ranges give a step of 8 and
        // 13 samples; with fewer than 24 the step is 1 and all are taken. The minimum of 1 keeps
        // the loop moving when the division gives 0.
        const std::size_t step = std::max<std::size_t>(1, cidrs.size() / 12);
        for (std::size_t i = 0; i < cidrs.size(); i += step) {
            const auto [network, length] = QHostAddress::parseSubnet(QString::fromStdString(cidrs[i]));
            if (network.protocol() == QAbstractSocket::IPv4Protocol) {
                const quint32 first = network.toIPv4Address();
                const quint32 last = first | (length == 0 ? 0xffffffffu : (0xffffffffu >> length));
                for (const quint32 a : { first, last, first - 1, last + 1 })
                    lookups.push_back(QHostAddress(a).toString().toStdString());
            } else {
                Q_IPV6ADDR bytes = network.toIPv6Address();
                lookups.push_back(network.toString().toStdString());
                // Changes the last byte alone, so 2001:db8:: becomes 2001:db8::ff, which stays in
                // the range for prefixes of up to 120 bits.
                bytes[15] = 0xff;
                lookups.push_back(QHostAddress(bytes).toString().toStdString());
                for (int b = 15; b >= 0 && bytes[b]-- == 0; --b) { }
                bytes[0] ^= 0x80; // far outside: the other half of the address space
                lookups.push_back(QHostAddress(bytes).toString().toStdString());
            }
        }
    }
    return lookups;
}

// Collects one kind of entry from all rules into a set, so the order, duplicates and the rule an
// entry came from do not count in a comparison. Rules without the key add nothing.
std::set<std::string> listOf(const nlohmann::json& rules, const char* key)
{
    std::set<std::string> out;
    for (const auto& rule : rules)
        for (const auto& value : rule.value(key, nlohmann::json::array()))
            out.insert(value.get<std::string>());
    return out;
}

// The parameter is a rule set's tag. Skipping in SetUp keeps the test body from running when there
// is no core.
class RealCoreRuleSets : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { REQUIRE_REAL_CORE(); }
};

} // namespace

TEST_P(RealCoreRuleSets, BinaryFileSourceAndOurReaderAgree)
{
    const QString tag = QString::fromLatin1(GetParam());
    const QString binary = QStringLiteral(TARN_RULESET_DIR "/") + tag + QStringLiteral(".srs");
    const QString sourcePath = QStringLiteral(TARN_RULESET_SOURCE_DIR "/") + tag + QStringLiteral(".json");
    const nlohmann::json source = readJson(sourcePath);
    // readJson returns null for an unreadable source, and without this check the loops would have
    // no rules to derive lookups from.
    ASSERT_TRUE(source.is_object());
    const srsread::RuleSet ours = srsread::read(srsread::readFile(binary.toStdString()));

    int matched = 0, missed = 0;
    for (const std::string& query : lookupsFor(source)) {
        SCOPED_TRACE(query);
        // The plain reading of the source is the reference. The core on the binary, the core on
        // the JSON and our reader are each compared with it, so a failing line shows which of the
        // three disagrees.
        const bool expected = sourceMatches(source, query);
        const bool isAddress = !QHostAddress(QString::fromStdString(query)).isNull();
        EXPECT_EQ(coreMatches(binary, "binary", query), expected);
        EXPECT_EQ(coreMatches(sourcePath, "source", query), expected);
        // Our reader has separate entry points for addresses and host names, while the core's
        // command takes either as the same argument.
        EXPECT_EQ(isAddress ? ours.matchesIp(query) : ours.matchesHost(query), expected);
        (expected ? matched : missed) += 1;
    }
    // A table that only ever misses (or only matches) would agree with a broken file.
    EXPECT_GT(matched, 4);
    // Five hits and five misses are the least a table must contain.
    EXPECT_GT(missed, 4);

    QTemporaryDir scratch;
    const QString decompiled = scratch.filePath(QStringLiteral("out.json"));
    const realcore::Run run = realcore::run(
        { QStringLiteral("rule-set"), QStringLiteral("decompile"), QStringLiteral("-o"), decompiled, binary },
        scratch.path(), QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const nlohmann::json back = readJson(decompiled);
    ASSERT_TRUE(back.is_object()) << run.output.toStdString();
    // The lists below are compared across all rules, so the number of rules is checked separately.
    EXPECT_EQ(back["rules"].size(), source["rules"].size());
    EXPECT_EQ(listOf(back["rules"], "domain_suffix"), listOf(source["rules"], "domain_suffix"));
    EXPECT_EQ(listOf(back["rules"], "domain"), listOf(source["rules"], "domain"));
    EXPECT_EQ(listOf(back["rules"], "domain_keyword"), listOf(source["rules"], "domain_keyword"));
    // Ranges come back merged into the fewest CIDRs; the lookups above compare them.
    EXPECT_EQ(listOf(back["rules"], "ip_cidr").empty(), listOf(source["rules"], "ip_cidr").empty());
}

// Each tag names both the .srs file and its .json source, and becomes a test of its own.
INSTANTIATE_TEST_SUITE_P(Shipped, RealCoreRuleSets,
    ::testing::Values(
        "geoip-ru", "geosite-ru", "geosite-gov-ru", "geosite-yandex", "geosite-vk", "geosite-mailru"));

// The format notes' worked example and every item our compiler writes (including keywords,
// which the shipped files do not use), decoded by the core.
TEST(RealCoreRuleSetItems, CompiledFilesDecodeAsTheirSources)
{
    // This test has no fixture whose SetUp could skip it, so the check stands in the body.
    REQUIRE_REAL_CORE();
    struct Case {
        const char* name;
        nlohmann::json rules;
        std::vector<std::pair<std::string, bool>> lookups;
    };
    // The leading dot matters: ".mail.ru" matches e.mail.ru but not mail.ru itself, while "vk.com"
    // matches itself as well. A "domain" entry is exact, so a.exact.example misses, and a keyword
    // matches anywhere in the name, as in my.yandex.lt. The second rule of the last case shows
    // that a match in any rule is enough.
    const Case cases[] = {
        { "the worked example", { { { "domain_suffix", { "ru" } }, { "ip_cidr", { "10.0.0.0/8" } } } },
            { { "ru", true }, { "a.ru", true }, { "aru", false }, { "10.255.0.1", true },
                { "11.0.0.0", false } } },
        { "every item",
            { { { "domain", { "exact.example" } }, { "domain_suffix", { ".mail.ru", "vk.com" } },
                  { "domain_keyword", { "yandex" } }, { "ip_cidr", { "192.0.2.0/24", "2001:db8::/32" } } },
                { { "domain_suffix", { "xn--p1ai" } } } },
            { { "exact.example", true }, { "a.exact.example", false }, { "mail.ru", false },
                { "e.mail.ru", true }, { "vk.com", true }, { "xvk.com", false }, { "my.yandex.lt", true },
                { "yand.ex", false }, { "a.xn--p1ai", true }, { "192.0.2.255", true }, { "192.0.3.0", false },
                { "2001:db8:ffff::1", true }, { "2001:db9::", false } } },
    };
    QTemporaryDir scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json source { { "version", 2 }, { "rules", c.rules } };
        const QString path = scratch.filePath(QStringLiteral("compiled.srs"));
        QFile file(path);
        // Both cases write to the same path, so the file is truncated to leave no bytes of a
        // longer predecessor.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const srs::Bytes bytes = srs::file(source);
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        // Flushes the buffered bytes to disk before the core, a separate process, opens the file.
        file.close();
        for (const auto& [query, expected] : c.lookups)
            EXPECT_EQ(coreMatches(path, "binary", query), expected) << query;

        const QString decompiled = scratch.filePath(QStringLiteral("back.json"));
        const realcore::Run run = realcore::run({ QStringLiteral("rule-set"), QStringLiteral("decompile"),
                                                    QStringLiteral("-o"), decompiled, path },
            scratch.path(), QProcessEnvironment::systemEnvironment());
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        const nlohmann::json back = readJson(decompiled);
        // Stops before the lists are compared, and the dump shows what the core read instead.
        ASSERT_EQ(back["rules"].size(), c.rules.size()) << back.dump();
        // Unlike for the shipped files, ip_cidr is compared entry by entry: no case has two ranges
        // that could be merged, so they come back as written.
        for (const char* key : { "domain", "domain_suffix", "domain_keyword", "ip_cidr" })
            EXPECT_EQ(listOf(back["rules"], key), listOf(c.rules, key)) << key << " " << back.dump();
    }
}
