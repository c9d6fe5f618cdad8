/*
 * Checks how pasted text, deep links and stored lists become server keys. normalizeInput trims the
 * text and accepts a web URL, text that begins with a key, or the url parameter of a dovedur link;
 * parseLinks splits text into keys and names them; isKey is the prefix test. The limit tests then
 * hold parseLinks and TarnSubscription::fromJson to the same server count and name length, so that
 * a stored list reads back as a new import would give it. The methods are static, so no store
 * object is needed.
 */
#include "captured_warnings.h"
#include "subscriptions/sub_store.h"

#include "core/input_limits.h"
#include "core/json.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {
// Quotes set an empty string apart from no value in a failure message.
std::string show(const std::optional<QString>& s)
{
    return s ? "\"" + s->toStdString() + "\"" : "nothing";
}
} // namespace

TEST(NormalizeInput, AcceptsSubscriptionUrlsAndKeysAndRejectsTheRest)
{
    struct Case {
        const char* input;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "", std::nullopt },
        { " \t\u00A0\u3000\n", std::nullopt },
        { "  https://sub.example/s/abc \n", "https://sub.example/s/abc" },
        { "\u2003\u0085http://sub.example/x\uFEFF\u202F", "http://sub.example/x" },
        { "HTTPS://sub.example/x", std::nullopt }, // schemes of URLs and keys are case-sensitive
        { "Vless://id@h:443", std::nullopt },
        { "ftp://sub.example/x", std::nullopt },
        { "just some words", std::nullopt },
        { " vless://id@h:443?security=reality#Name ", "vless://id@h:443?security=reality#Name" },
        { "vless://a\nvless://b", "vless://a\nvless://b" }, // several keys stay one text
        { "hysteria2://x", "hysteria2://x" },
    };
    for (const auto& c : cases) {
        const auto result = SubStore::normalizeInput(QString::fromUtf8(c.input));
        EXPECT_EQ(result, c.expected) << c.input << " gave " << show(result);
    }
}

TEST(NormalizeInput, ReadsTheUrlParameterOfDeepLinks)
{
    struct Case {
        const char* input;
        std::optional<QString> expected;
    };
    // The value is percent-decoded: "%2B" gives "+" where a bare "+" gives a space, and a key
    // keeps its name only if its "#" is sent as "%23". A malformed escape such as "%zz" stays as
    // text, but escapes that decode to invalid UTF-8 void the whole link, even in another
    // parameter. The decoded value must still pass the same case-sensitive scheme check as plain
    // input.
    const Case cases[] = {
        { "dovedur://import?url=https%3A%2F%2Fsub.example%2Fs%2Fabc", "https://sub.example/s/abc" },
        { "DOVEDUR://import?url=https%3A%2F%2Fsub.example%2Fs", "https://sub.example/s" },
        { "DoveDur:?url=https://sub.example/s", "https://sub.example/s" },
        { "  dovedur://import?url=https://a.example/x  ", "https://a.example/x" },
        { "dovedur://import?url=https://a.example/a+b", "https://a.example/a b" }, // "+" is a space
        { "dovedur://import?url=https://a.example/a%2Bb", "https://a.example/a+b" },
        { "dovedur://import?url=https://a.example&url=https://b.example", "https://b.example" }, // last wins
        { "dovedur://import?url=%20https://a.example%20&x=1", "https://a.example" }, // value trimmed
        { "dovedur://import?x&url=https://a.example&&=y", "https://a.example" },
        { "dovedur://import?url=https://a.example/%zz/50%", "https://a.example/%zz/50%" }, // stray "%" kept
        { "dovedur://import?url=https%3A%2F%2F%D0%BF.example", "https://п.example" },
        { "dovedur://import?url=vless://id@h:1#Name", "vless://id@h:1" }, // "#" ends the query
        { "dovedur://import?url=vless%3A%2F%2Fid%40h%3A1%23Name", "vless://id@h:1#Name" },
        { "dovedur://[::1]:8080/x?url=https://a.example", "https://a.example" },
        { "dovedur://import", std::nullopt }, // no parameter
        { "dovedur://import?x=https://a.example", std::nullopt },
        { "dovedur://import?url", std::nullopt },
        { "dovedur://import?url=HTTPS://a.example", std::nullopt },
        { "dovedur://import#x?url=https://a.example", std::nullopt }, // the "?" is in the fragment
        { "dovedur://import?url=https://a.example/%FF", std::nullopt }, // not UTF-8
        { "dovedur://import?junk=%C3&url=https://a.example", std::nullopt }, // any undecodable pair
        { "dovedur://host:port?url=https://a.example", std::nullopt }, // not a URI
        { "dovedur://[::1?url=https://a.example", std::nullopt },
        { "dovedur://[nonsense]/?url=https://a.example", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto result = SubStore::normalizeInput(QString::fromUtf8(c.input));
        EXPECT_EQ(result, c.expected) << c.input << " gave " << show(result);
    }
}

TEST(ParseLinks, KeepsKeysInOrderAndNamesThemFromTheirFragments)
{
    struct Case {
        const char* input;
        std::vector<std::pair<const char*, const char*>> expected; // link, name
    };
    const Case cases[] = {
        { "", {} },
        { "vless://a vless://b\nvless://c",
            { { "vless://a", "Сервер 1" }, { "vless://b", "Сервер 2" }, { "vless://c", "Сервер 3" } } },
        // Skipped pieces use up no number.
        { "vless://a junk http://x vless://HOST_PLACEHOLDER:1 Vless://y vless:/z vless://c#",
            { { "vless://a", "Сервер 1" }, { "vless://c#", "Сервер 2" } } },
        { "vless://a#%D0%A1%D0%B5%D1%80%D0%B2%D0%B5%D1%80",
            { { "vless://a#%D0%A1%D0%B5%D1%80%D0%B2%D0%B5%D1%80", "Сервер" } } },
        { "vless://a#Name+With+Plus", { { "vless://a#Name+With+Plus", "Name+With+Plus" } } },
        { "vless://a#Load%2050%", { { "vless://a#Load%2050%", "Load%2050%" } } }, // lone "%": unchanged
        { "vless://a#%2", { { "vless://a#%2", "%2" } } },
        { "vless://a#Москва%201", { { "vless://a#Москва%201", "Москва%201" } } }, // non-ASCII: unchanged
        { "vless://a#%FF%FE", { { "vless://a#%FF%FE", "%FF%FE" } } }, // not UTF-8: unchanged
        { "vless://a#%D0", { { "vless://a#%D0", "%D0" } } },
        { "vless://a#one#two", { { "vless://a#one#two", "one#two" } } },
        { "vless://a#%E2%9B%94", { { "vless://a#%E2%9B%94", "⛔" } } }, // blocked stubs stay
        { "vmess://1 trojan://2 ss://3 hy2://4 hysteria2://5",
            { { "vmess://1", "Сервер 1" }, { "trojan://2", "Сервер 2" }, { "ss://3", "Сервер 3" },
                { "hy2://4", "Сервер 4" }, { "hysteria2://5", "Сервер 5" } } },
        { "\uFEFFvless://a\r\n\tvless://b\u00A0vless://c\u3000vless://d\u2028",
            { { "vless://a", "Сервер 1" }, { "vless://b", "Сервер 2" }, { "vless://c", "Сервер 3" },
                { "vless://d", "Сервер 4" } } },
        { "vless://a\u0085vless://b",
            { { "vless://a\u0085vless://b", "Сервер 1" } } }, // U+0085 does not split
    };
    for (const auto& c : cases) {
        QList<TarnServer> expected;
        for (const auto& [link, name] : c.expected)
            expected.append({ QString::fromUtf8(link), QString::fromUtf8(name) });
        const QList<TarnServer> result = SubStore::parseLinks(QString::fromUtf8(c.input));
        ASSERT_EQ(result.size(), expected.size()) << c.input;
        for (qsizetype i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].link, expected[i].link) << c.input;
            EXPECT_EQ(result[i].name, expected[i].name) << c.input;
        }
    }
}

TEST(IsKey, MatchesTheSixSchemesCaseSensitively)
{
    for (const char* key : { "vless://", "vmess://x", "trojan://x", "ss://x", "hy2://x", "hysteria2://x" })
        EXPECT_TRUE(SubStore::isKey(QString::fromUtf8(key))) << key;
    // The space before the scheme is not skipped, so callers must trim or split the text first.
    for (const char* other :
        { "", "VLESS://x", "vless:/x", " vless://x", "hysteria://x", "https://x", "ssr://x" })
        EXPECT_FALSE(SubStore::isKey(QString::fromUtf8(other))) << other;
}

// One subscription holds at most the server limit: the first ones in list order, however they
// arrive (a download, pasted keys, a list stored by an earlier version).
TEST(ServerLimit, TheFirstServersUpToTheLimitAreKept)
{
    constexpr qsizetype kLimit = limits::kServersPerSubscription;
    // One below, at and one above the limit show an off-by-one error; four times the limit shows
    // that a large surplus is dropped, not refused.
    for (const qsizetype count : { kLimit - 1, kLimit, kLimit + 1, 4 * kLimit }) {
        // A piece that is no key comes first: it must take neither a place nor the number 1.
        QString text = QStringLiteral("junk ");
        Json stored = Json::object();
        Json& list = stored["servers"] = Json::array();
        for (qsizetype i = 0; i < count; ++i) {
            text += QStringLiteral("vless://u@h%1:443%2\n")
                        .arg(i)
                        .arg(i % 2 ? QStringLiteral("#N%1").arg(i) : QString());
            // The stored links are all the same, so only the name tells which entries were kept,
            // and equal links must not be merged.
            list.push_back({ { "link", "vless://x" }, { "name", "N" + std::to_string(i) } });
        }
        const QList<TarnServer> parsed = SubStore::parseLinks(text);
        const qsizetype kept = std::min(count, kLimit);
        ASSERT_EQ(parsed.size(), kept) << count;
        EXPECT_EQ(parsed.front().name, QStringLiteral("Сервер 1"));
        // Hosts count from 0, so the last one kept is kept - 1; only the start is compared because
        // an odd one ends in a name.
        EXPECT_TRUE(parsed.back().link.startsWith(QStringLiteral("vless://u@h%1:443").arg(kept - 1)))
            << count;

        const auto read = TarnSubscription::fromJson(stored);
        ASSERT_TRUE(read.has_value()) << count;
        ASSERT_EQ(read->servers.size(), kept) << count;
        EXPECT_EQ(read->servers.back().name, QStringLiteral("N%1").arg(kept - 1));
    }
}

// A name is cut where it is stored, at a character boundary, and the stored link carries the
// cut name: nothing stored keeps the megabytes for the next start to read.
TEST(NameLimit, ALongNameIsCutWhereItIsStoredWithOneWarning)
{
    constexpr qsizetype kLimit = limits::kStoredNameChars;
    // Four UTF-16 units long, the units QString counts in, so a cut between them would leave half
    // a flag or half a surrogate pair.
    const QString flag = QStringLiteral("🇱🇻"); // two surrogate pairs, one character
    // In the encoded case each letter takes six characters ("%D0%96"), but the limit applies to
    // the decoded name, which is 10 letters too long.
    const QString cyrillic = QStringLiteral("Ж").repeated(kLimit + 10);
    struct Case {
        const char* what;
        QString fragment;
        QString name;
        bool cut;
    };
    // The flag row has one unit left after kLimit - 1 letters and the flag needs four, so it is
    // dropped whole and the name ends one short of the limit.
    const Case cases[] = {
        { "exactly the limit", QString(kLimit, u'n'), QString(kLimit, u'n'), false },
        { "33 MB", QString(33'000'000, u'n'), QString(kLimit, u'n'), true },
        { "a flag across the limit", QString(kLimit - 1, u'a') + flag, QString(kLimit - 1, u'a'), true },
        { "percent-encoded letters", QString::fromLatin1(QUrl::toPercentEncoding(cyrillic)),
            cyrillic.first(kLimit), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedWarnings warnings;
        const QList<TarnServer> parsed = SubStore::parseLinks(QStringLiteral("vless://u@h:443?security=tls#")
            + c.fragment + QStringLiteral(" vless://u@second:443#Second"));
        ASSERT_EQ(parsed.size(), 2);
        EXPECT_EQ(parsed[0].name, c.name);
        EXPECT_TRUE(parsed[0].link.startsWith(QStringLiteral("vless://u@h:443?security=tls#")));
        // Percent-encoding spends three characters on a byte and UTF-8 at most four bytes on a
        // character, hence the factor 12. The cut Cyrillic name needs at most six per letter, so
        // it fits whether it is stored encoded or not.
        EXPECT_LT(parsed[0].link.size(), 3 * 4 * kLimit);
        // The stored link shows the very name stored with it.
        EXPECT_EQ(SubStore::parseLinks(parsed[0].link).value(0).name, c.name);
        EXPECT_EQ(parsed[1],
            (TarnServer { QStringLiteral("vless://u@second:443#Second"), QStringLiteral("Second") }));
        // The count also covers the second parse, of the stored link, which must not warn again: a
        // cut name is within the limit.
        EXPECT_EQ(warnings.in(QStringLiteral("tarn.subscriptions")).size(), c.cut ? 1 : 0)
            << warnings.lines().join(u'\n').toStdString();
    }
}

TEST(NameLimit, ASubscriptionStoredBeforeTheCutIsReadAsAnImportWouldCutIt)
{
    constexpr qsizetype kLimit = limits::kStoredNameChars;
    const std::string longName(33'000'000, 'n');
    Json stored = Json::object();
    // The long name is stored twice, in the link and beside it, and both copies must come back
    // cut.
    stored["servers"] = Json::array({
        Json { { "link", "vless://u@h:443#" + longName }, { "name", longName } },
        Json { { "link", "vless://u@second:443#Second" }, { "name", "Second" } },
    });
    CapturedWarnings warnings;
    const auto read = TarnSubscription::fromJson(stored);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->servers.size(), 2);
    EXPECT_EQ(read->servers[0],
        (TarnServer { QStringLiteral("vless://u@h:443#") + QString(kLimit, u'n'), QString(kLimit, u'n') }));
    EXPECT_EQ(read->servers[1],
        (TarnServer { QStringLiteral("vless://u@second:443#Second"), QStringLiteral("Second") }));
    // Shortening the link and the name of one server counts as one cut, so there is one warning
    // and the second server adds none.
    EXPECT_EQ(warnings.in(QStringLiteral("tarn.subscriptions")).size(), 1)
        << warnings.lines().join(u'\n').toStdString();
}
