#include "core/format_error.h"
#include "engine/vless_outbound.h"

#include <gtest/gtest.h>

using coreconfig::vlessOutbound;

namespace {

const QString kKey = QStringLiteral("q0Ptp3ZzSEwXVW5GWaGMdJVx9qJ4Xe6LbYmw5eXg2Ds");

std::string outbound(const QString& link)
{
    return json::compact(vlessOutbound(link, QStringLiteral("node-7")));
}

QString bad(const QString& link)
{
    try {
        vlessOutbound(link, QStringLiteral("t"));
    } catch (const FormatError& error) {
        return error.message();
    }
    return QStringLiteral("(accepted)");
}

} // namespace

TEST(VlessOutbound, ReadsLinksIntoEntries)
{
    const std::string head = R"({"type":"vless","tag":"node-7",)";
    struct Case {
        QString link;
        std::string expected;
    };
    const Case cases[] = {
        // no port, no security, no pbk: TLS form towards the host on 443
        { "vless://id@h.example?x=1",
            R"("server":"h.example","server_port":443,"uuid":"id","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"h.example","utls":{"enabled":true,"fingerprint":"chrome"}}})" },
        // port 0 means the default; the transport parameters of other clients are ignored
        { "vless://id@h.example:0?type=ws&path=%2Fws&host=cdn.example&serviceName=g",
            R"("server":"h.example","server_port":443,"uuid":"id","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"h.example","utls":{"enabled":true,"fingerprint":"chrome"}}})" },
        // pbk without security: reality; alpn never in the reality form; empty fp is chrome
        { "vless://id@1.2.3.4:8443?pbk=" + kKey
                + "&sid=0a1b&fp=&alpn=h2&flow=xtls-rprx-vision&sni=www.example.org",
            R"("server":"1.2.3.4","server_port":8443,"uuid":"id","flow":"xtls-rprx-vision","connect_timeout":"15s","tls":{"enabled":true,"server_name":"www.example.org","utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true,"public_key":")"
                + kKey.toStdString() + R"(","short_id":"0a1b"}}})" },
        // security tls wins over pbk, which is then ignored; alpn split, trimmed, empty pieces dropped
        { "vless://id@h.example:8443?security=tls&pbk=not-a-key&alpn=h2,%20,http/1.1,,h2&fp=firefox",
            R"("server":"h.example","server_port":8443,"uuid":"id","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"h.example","utls":{"enabled":true,"fingerprint":"firefox"},"alpn":["h2","http/1.1","h2"]}})" },
        // any other security, "none" too, still gets TLS; peer stands in for a missing sni
        { "vless://id@h.example?security=none&peer=p.example",
            R"("server":"h.example","server_port":443,"uuid":"id","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"p.example","utls":{"enabled":true,"fingerprint":"chrome"}}})" },
        // an empty sni is used as it is, peer then plays no part
        { "vless://id@h.example?sni=&peer=p.example",
            R"("server":"h.example","server_port":443,"uuid":"id","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"","utls":{"enabled":true,"fingerprint":"chrome"}}})" },
        // IPv6 literal without brackets; percent-encoded id decoded; name with ? and @ ignored
        { "vless://a%2Bb%40c@[2001:db8::1]:2053?sni=s.example#name?x=1@evil.example:1",
            R"("server":"2001:db8::1","server_port":2053,"uuid":"a+b@c","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"s.example","utls":{"enabled":true,"fingerprint":"chrome"}}})" },
        // parameter names are exact; a percent-encoded value is decoded
        { "vless://id@h.example?SNI=upper.example&sni=%D1%81%D0%B0%D0%B9%D1%82.example",
            R"("server":"h.example","server_port":443,"uuid":"id","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"сайт.example","utls":{"enabled":true,"fingerprint":"chrome"}}})" },
        // escapes that JSON must escape again; bytes that are no UTF-8; a path; "+" is no space
        { "vless://%22q%5C%01%FF@H.Example:8443/p/a/t/h?sni=a+b&=ignored&x",
            R"("server":"h.example","server_port":8443,"uuid":"\"q\\\u0001�","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"a+b","utls":{"enabled":true,"fingerprint":"chrome"}}})" },
        // a repeated parameter keeps its last value; a name without "=" has the empty value
        { "vless://id@h.example?sni=first.example&sni=last.example&alpn=h2&alpn",
            R"("server":"h.example","server_port":443,"uuid":"id","flow":"","connect_timeout":"15s","tls":{"enabled":true,"server_name":"last.example","utls":{"enabled":true,"fingerprint":"chrome"}}})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outbound(c.link), head + c.expected) << c.link.toStdString();
}

TEST(VlessOutbound, RefusesLinksTheCoreCannotUse)
{
    const QString reality = "vless://id@h.example?security=reality&pbk=";
    const QString cases[] = {
        "vless://@h.example?security=tls", // no id
        "vless://id@:443?security=tls", // no host
        "vless://id@h.example?security=reality", // reality without a key
        reality, // ... or with an empty one
        reality + kKey.left(42), // key too short
        reality + kKey + "A", // key too long
        reality + kKey.left(42) + "+", // not the URL-safe alphabet
        reality + kKey.left(42) + "=", // padding is not allowed
        reality + kKey + "&sid=abc", // odd number of hex digits
        reality + kKey + "&sid=0123456789abcdef01", // more than 8 bytes
        reality + kKey + "&sid=zz", // not hex
        "vless://id@h.example?fp=chrome_120", // fingerprint the core does not know
        "vless://id@h.example?fp=Chrome",
        "vless://id@h.example?flow=xtls-rprx-direct", // flow the core does not know
    };
    for (const auto& link : cases)
        EXPECT_EQ(bad(link), "bad vless key") << link.toStdString();
}

TEST(VlessOutbound, AcceptsEveryValueTheCoreKnows)
{
    const QString base = "vless://id@h.example?security=reality&pbk=" + kKey;
    for (const char* fp :
        { "chrome", "firefox", "edge", "safari", "360", "qq", "ios", "android", "random", "randomized" })
        EXPECT_NO_THROW(vlessOutbound(base + "&fp=" + fp, "t")) << fp;
    for (const char* sid : { "", "00", "0123456789abcdef", "ABCDEF" })
        EXPECT_NO_THROW(vlessOutbound(base + "&sid=" + sid, "t")) << sid;
    EXPECT_NO_THROW(vlessOutbound(base + "&flow=xtls-rprx-vision", "t"));
    // the TLS form has no reality key, so no key checks apply to it
    EXPECT_NO_THROW(vlessOutbound("vless://id@h.example?security=tls&pbk=x&sid=zz", "t"));
}

TEST(VlessOutbound, TextsThatAreNoUriFailWithTheirOwnError)
{
    for (const QString link : { "vless://id@h.example:99999", "vless://i%zzd@h.example", "vless://id@ho st",
             "vless://a@b@h.example", "vless://id@[2001:db8::1", "vless://id@[::1]x",
             "vless://id@[h.example]", "vless://id@h.example:8a", "vless://id@h.example?q=%2",
             "vless://id@h.example?q=<x>", "vless//id@h" }) {
        const QString message = bad(link);
        EXPECT_NE(message, "(accepted)") << link.toStdString();
        EXPECT_NE(message, "bad vless key") << link.toStdString();
    }
}
