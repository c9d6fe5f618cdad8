/*
 * Tests the rule set compiler and reader against each other and against fixed bytes, and checks
 * that shipped .srs files answer host and address lookups as expected. Compiler tests turn a JSON
 * source into a payload or a whole file, then parse it back and ask for matches or compare ranges.
 * The worked example also compares raw bytes, which catches an error the two sides share. The last
 * two tests feed in bad input and expect an exception.
 */
#include "srs_reader.h"
#include "srs_writer.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

srsread::RuleSet shipped(const std::string& tag)
{
    return srsread::read(srsread::readFile(TARN_RULESET_DIR "/" + tag + ".srs"));
}

// Characters that are not hex digits are skipped, so spaces can group fields freely: "01 00" gives
// the bytes 1 and 0. An odd digit at the end is dropped.
srsread::Bytes hex(const std::string& text)
{
    srsread::Bytes out;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(std::uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The worked example of the format description: domain_suffix ["ru"], ip_cidr ["10.0.0.0/8"].
const srsread::Bytes kExamplePayload = hex("01 00"
                                           "02 00 01 0000000000000008 01 000000000000006A 03 75 72 0A"
                                           "06 01 0000000000000001 04 0A000000 04 0AFFFFFF"
                                           "FF 00");

// Wraps one rule in a version 2 source. The explicit array() keeps "rules" a list even with a
// single rule in it.
nlohmann::json source(nlohmann::json rule)
{
    return { { "version", 2 }, { "rules", nlohmann::json::array({ std::move(rule) }) } };
}

} // namespace

TEST(ShippedRuleSets, EveryFileDecodesAndAnswersRealLookups)
{
    struct Lookup {
        const char *tag, *host;
        bool expected;
    };
    // Lookups use the ASCII form of a host. The string has to outlive the table below, which keeps
    // its c_str() pointer.
    const std::string cyrillic = QUrl::toAce(QStringLiteral("example.рф")).toStdString();
    ASSERT_EQ(cyrillic, "example.xn--p1ai");
    // The false rows pin the label boundary ("notya.ru" is not under "ya.ru") and the anchoring at
    // the end ("vk.com.evil.example" is not under "vk.com").
    const Lookup lookups[] = {
        { "geosite-gov-ru", "gosuslugi.ru", true },
        { "geosite-gov-ru", "www.gosuslugi.ru", true },
        { "geosite-gov-ru", "nalog.gov.ru", true },
        { "geosite-gov-ru", "gosuslugi.com", false },
        { "geosite-yandex", "www.ya.ru", true },
        { "geosite-yandex", "YA.RU", true },
        { "geosite-yandex", "yastatic.net", true },
        { "geosite-yandex", "notya.ru", false },
        { "geosite-vk", "vk.com", true },
        { "geosite-vk", "m.vk.com", true },
        { "geosite-vk", "vk.com.evil.example", false },
        { "geosite-mailru", "e.mail.ru", true },
        { "geosite-mailru", "notmail.ru", false },
        { "geosite-ru", cyrillic.c_str(), true },
        { "geosite-ru", "ru", true },
        { "geosite-ru", "aru", false },
        { "geosite-ru", "lenta.ru", true },
        { "geosite-ru", "example.com", false },
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(shipped(lookup.tag).matchesHost(lookup.host), lookup.expected)
            << lookup.tag << " " << lookup.host;

    const srsread::RuleSet geoip = shipped("geoip-ru");
    EXPECT_GE(geoip.version, 2);
    for (const char* russian : { "77.88.8.8", "87.250.250.242", "95.163.0.1", "2a02:6b8::feed:ff" })
        EXPECT_TRUE(geoip.matchesIp(russian)) << russian;
    for (const char* other : { "8.8.8.8", "1.1.1.1", "10.0.0.1", "2001:4860:4860::8888" })
        EXPECT_FALSE(geoip.matchesIp(other)) << other;
    EXPECT_FALSE(geoip.matchesHost("yandex.ru"));
}

TEST(RuleSetCompiler, WorkedExampleByteForByte)
{
    const auto example = source({ { "domain_suffix", { "ru" } }, { "ip_cidr", { "10.0.0.0/8" } } });
    EXPECT_EQ(srs::payload(example), kExamplePayload);

    const srsread::Bytes file = srs::file(example);
    ASSERT_GE(file.size(), 6u);
    // Just the first six bytes are pinned; the rest of the file is checked by reading it back.
    EXPECT_EQ(srsread::Bytes(file.begin(), file.begin() + 6), hex("53 52 53 02 78 DA"));
    const srsread::RuleSet read = srsread::read(file);
    EXPECT_TRUE(read.matchesHost("a.ru"));
    EXPECT_TRUE(read.matchesHost("ru"));
    EXPECT_FALSE(read.matchesHost("aru"));
    EXPECT_TRUE(read.matchesIp("10.255.0.1"));
    EXPECT_FALSE(read.matchesIp("11.0.0.0"));
}

TEST(RuleSetCompiler, DomainsSuffixesAndDottedSuffixes)
{
    // A payload carries no file header, so the version is passed in and must agree with the one
    // source() sets. A suffix with a leading dot matches subdomains alone, so "mail.ru" fails and
    // "e.mail.ru" passes, while "vk.com" matches both forms. Its duplicate in another case must do
    // no harm.
    const auto compiled
        = srsread::parsePayload(srs::payload(source({ { "domain", { "ya.ru", "Exact.Example" } },
                                    { "domain_suffix", { ".mail.ru", "vk.com", "VK.com", "xn--p1ai" } } })),
            2);
    struct Case {
        const char* host;
        bool expected;
    };
    const Case cases[] = {
        { "ya.ru", true },
        { "www.ya.ru", false },
        { "exact.example", true },
        { "a.exact.example", false },
        { "mail.ru", false },
        { "e.mail.ru", true },
        { "a.b.mail.ru", true },
        { "vk.com", true },
        { "m.vk.com", true },
        { "xvk.com", false },
        { "vk.co", false },
        { "com", false },
        { "xn--p1ai", true },
        { "a.xn--p1ai", true },
        { "xn--p1ai.com", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(compiled.matchesHost(c.host), c.expected) << c.host;
}

TEST(RuleSetCompiler, IpRangesAreSortedMergedAndIpv4First)
{
    const auto compiled
        = srsread::parsePayload(srs::payload(source({ { "ip_cidr",
                                    { "::/0", "10.128.0.0/9", "192.168.1.7/24", "10.0.0.0/9", "10.0.0.5/32",
                                        "10.3.0.0/16", "255.255.255.255", "0.0.0.0/8", "1.0.0.0/8" } } })),
            2);
    ASSERT_EQ(compiled.rules.size(), 1u);
    const auto& ranges = compiled.rules[0].ipRanges;
    const std::vector<std::pair<std::string, std::string>> expected {
        { "00000000", "01FFFFFF" },
        { "0A000000", "0AFFFFFF" },
        { "C0A80100", "C0A801FF" },
        { "FFFFFFFF", "FFFFFFFF" },
        { "00000000000000000000000000000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF" },
    };
    ASSERT_EQ(ranges.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Comparing whole byte strings checks the family too: 4 bytes for IPv4, 16 for IPv6.
        EXPECT_EQ(ranges[i].start, hex(expected[i].first)) << i;
        EXPECT_EQ(ranges[i].end, hex(expected[i].second)) << i;
    }
}

TEST(RuleSetCompiler, RefusesWhatItCannotEncode)
{
    const nlohmann::json cases[] = {
        source({ { "domain_regex", { "^a$" } } }),
        source({ { "ip_cidr", { "10.0.0.0/33" } } }),
        source({ { "ip_cidr", { "example.com" } } }),
        source({ { "domain_suffix", { "" } } }),
        source({ { "domain_suffix", { 1 } } }),
        source(nlohmann::json::object()),
        source({ { "ip_cidr", nlohmann::json::array() } }),
        { { "version", 4 }, { "rules", nlohmann::json::array() } },
        { { "version", 2 } },
        nlohmann::json::array(),
    };
    for (const auto& c : cases)
        EXPECT_THROW(srs::file(c), srs::SourceError) << c.dump();
}

TEST(RuleSetReader, RefusesACountTheRemainingBytesCannotHold)
{
    // One rule, a domain matcher whose leaf-word count claims 4 G words of a few bytes' data.
    const srsread::Bytes payload = hex("01 00 02 00 FFFFFFFF0F 00");
    // The exception type matters: a failed huge allocation would throw std::bad_alloc, which is
    // not a std::runtime_error, so the count has to be refused before memory is reserved for it.
    EXPECT_THROW(srsread::parsePayload(payload, 2), std::runtime_error);
}
