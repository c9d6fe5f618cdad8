/*
 * Checks two rewrites that take a finished configuration as text and return text. useLocalRuleSets
 * replaces remote rule-set entries whose file is in the folder, and applyBypass sets "fragment" to
 * true in the TLS part of vless and vmess outbounds. When something changes, the result is compact
 * JSON with the keys in their old order. When nothing does, the input must come back byte for
 * byte, even if it is not JSON at all.
 */
#include "engine/bypass.h"
#include "engine/rule_sets.h"

#include "deep_json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using coreconfig::applyBypass;
using coreconfig::useLocalRuleSets;

namespace {

class RuleSetRewrite : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built while the folder is still empty. Tests add files afterwards, so the folder has to be
    // looked at on each call and not just once here.
    RuleSetFolder folder { dir.path() };

    // Creates an empty file. A failed ASSERT leaves only this helper; the test that called it goes
    // on.
    void ship(const QString& fileName)
    {
        QFile file(dir.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::string localEntry(const std::string& tag)
    {
        const QString path = QDir::toNativeSeparators(dir.filePath(QString::fromStdString(tag) + ".srs"));
        return R"({"type":"local","tag":")" + tag + R"(","format":"binary","path":")" + path.toStdString()
            + R"("})";
    }
};

} // namespace

TEST_F(RuleSetRewrite, RuleSetEntryFollowsTheFile)
{
    EXPECT_EQ(
        json::compact(coreconfig::ruleSet(folder, "geoip-ru", "geoip-ru.srs", "https://x.example/a.srs")),
        R"({"type":"remote","tag":"geoip-ru","format":"binary","url":"https://x.example/a.srs","download_detour":"proxy"})");
    ship("geoip-ru.srs");
    // The same call as before, now with the file in place: the entry turns local and the URL is
    // gone.
    EXPECT_EQ(
        json::compact(coreconfig::ruleSet(folder, "geoip-ru", "geoip-ru.srs", "")), localEntry("geoip-ru"));
    // A folder of that name is no file.
    QDir(dir.path()).mkdir("geosite-ru.srs");
    EXPECT_EQ(coreconfig::ruleSet(folder, "geosite-ru", "geosite-ru.srs", "")["type"], "remote");
}

TEST_F(RuleSetRewrite, ShippedRemoteEntriesBecomeLocalInPlace)
{
    ship("a.srs");
    ship("c.srs");
    // Four situations in one list: "a" has a file and an extra key, "b" has no file, the first "c"
    // is local already, and the second "c" is remote with its keys in another order and no URL.
    // The space in "[1, 2]" shows whether the text was written anew.
    const std::string before
        = R"({"route":{"final":"proxy","rule_set":[{"type":"remote","tag":"a","format":"binary","url":"u","download_detour":"proxy","extra":1},)"
          R"({"type":"remote","tag":"b","url":""},{"type":"local","tag":"c","path":"old"},{"tag":"c","type":"remote"}]},"z":[1, 2]})";
    // Replaced entries are swapped whole, so "extra" is dropped. The local "c" keeps its old path
    // although c.srs exists, and the space in "z" is gone because a change rewrites the whole text
    // compactly.
    const std::string after = R"({"route":{"final":"proxy","rule_set":[)" + localEntry("a")
        + R"(,{"type":"remote","tag":"b","url":""},{"type":"local","tag":"c","path":"old"},)"
        + localEntry("c") + R"(]},"z":[1,2]})";
    EXPECT_EQ(useLocalRuleSets(before, folder), after);
    EXPECT_EQ(useLocalRuleSets(after, folder), after);
}

TEST_F(RuleSetRewrite, AnythingElseComesBackByteForByte)
{
    ship("a.srs");
    // This is the file name an empty tag would lead to. With it present, the empty tag below stays
    // remote because the tag is refused, not because a file is missing.
    ship(".srs");
    // Since a.srs exists, the cases naming "a" stay as they are because of their form alone, such
    // as a number as URL, "REMOTE" in capitals, or an object where a list belongs. The spaces in
    // the first case would be lost if it were parsed and written again.
    const std::string cases[] = {
        R"({ "route" : { "rule_set" : [ { "type" : "remote", "tag" : "missing" } ] } })",
        R"({"route":{"rule_set":[{"type":"remote","tag":""},{"type":"remote","tag":7},{"type":"remote"}]}})",
        R"({"route":{"rule_set":[{"type":"remote","tag":"a","url":5}]}})", // a URL of the wrong kind
        R"({"route":{"rule_set":[{"type":"REMOTE","tag":"a"},"a",null]}})",
        R"({"route":{"rules":[]}})",
        R"({"route":{"rule_set":{"type":"remote","tag":"a"}}})",
        R"({"route":[]})",
        R"([{"route":{"rule_set":[{"type":"remote","tag":"a"}]}}])",
        R"({"route":{"rule_set":[{"type":"remote","tag":"a"}]})", // cut short
        "",
        "\xff\xfe",
    };
    for (const auto& text : cases)
        EXPECT_EQ(useLocalRuleSets(text, folder), text) << text;
    // a null URL is the empty one
    EXPECT_EQ(useLocalRuleSets(R"({"route":{"rule_set":[{"type":"remote","tag":"a","url":null}]}})", folder),
        R"({"route":{"rule_set":[)" + localEntry("a") + "]}}");
}

TEST(Bypass, FragmentsVlessAndVmessTlsInPlace)
{
    struct Case {
        std::string before, after;
    };
    // An existing "fragment" is overwritten where it stands, and a missing one is added at the
    // end. Only the boolean true counts as set, so false, "yes" and 1 are all replaced. The
    // urltest and trojan entries stay as they are, and a vless entry without "tls" is not given
    // one.
    const Case cases[] = {
        { R"({"outbounds":[{"type":"vless","tls":{"enabled":true,"fragment":false,"x":1}}]})",
            R"({"outbounds":[{"type":"vless","tls":{"enabled":true,"fragment":true,"x":1}}]})" },
        { R"({"a":1,"outbounds":[{"type":"urltest","tls":{}},{"type":"vmess","tls":{}},{"type":"vless","tls":{"fragment":"yes"}},{"type":"trojan","tls":{}},{"type":"vless"}],"z":0})",
            R"({"a":1,"outbounds":[{"type":"urltest","tls":{}},{"type":"vmess","tls":{"fragment":true}},{"type":"vless","tls":{"fragment":true}},{"type":"trojan","tls":{}},{"type":"vless"}],"z":0})" },
        { R"({"outbounds":[{"type":"vless","tls":{"fragment":1}}]})",
            R"({"outbounds":[{"type":"vless","tls":{"fragment":true}}]})" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applyBypass(c.before, true), c.after) << c.before;
        // Switched off means hands off: a "fragment" that is false or oddly typed is left alone
        // too.
        EXPECT_EQ(applyBypass(c.before, false), c.before);
    }
}

TEST(Bypass, NothingToChangeComesBackByteForByte)
{
    // The first case is already set and is written with spaces, so it shows that the original text
    // is returned and not a compact copy. The others have the wrong shape somewhere or do not
    // parse, like the sixth, which lacks its last brace.
    const std::string cases[] = {
        R"({ "outbounds" : [ { "type" : "vless", "tls" : { "fragment" : true } } ] })",
        R"({"outbounds":[{"type":"vless","tls":null},{"type":"vless","tls":[]},{"type":"direct"},1,null]})",
        R"({"outbounds":{"type":"vless","tls":{}}})",
        R"({"inbounds":[]})",
        R"([{"type":"vless","tls":{}}])",
        R"({"outbounds":[{"type":"vless","tls":{}}])",
        "not json at all",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(applyBypass(text, true), text) << text;
        EXPECT_EQ(applyBypass(text, false), text) << text;
    }
}

// An old configuration file nested past the bound (the fallback of a connect without links)
// comes back unchanged from both rewrites, the core then refuses it.
TEST_F(RuleSetRewrite, DeeplyNestedConfigurationsComeBackUnchanged)
{
    for (const int depth : kDeepJsonDepths) {
        // useLocalRuleSets looks under "route" and applyBypass under "outbounds". Each text goes
        // through both, so each rewrite meets the deep nesting in its own part and in the other's.
        for (const char* key : { "route", "outbounds" }) {
            for (const DeepJson& c : deepJsonCases(depth, key)) {
                EXPECT_EQ(useLocalRuleSets(c.text, folder), c.text)
                    << depth << ", " << key << ", " << c.placement;
                EXPECT_EQ(applyBypass(c.text, true), c.text) << depth << ", " << key << ", " << c.placement;
            }
        }
    }
}
