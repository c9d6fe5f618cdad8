#include "engine/control_secret.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <set>

namespace {

using coreconfig::newControlSecret;
using coreconfig::useControlSecret;

} // namespace

TEST(ControlSecret, IsSixtyFourHexDigitsAndNewEveryTime)
{
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{64}$"));
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string secret = newControlSecret();
        EXPECT_TRUE(shape.match(QString::fromStdString(secret)).hasMatch()) << secret;
        seen.insert(secret);
    }
    EXPECT_EQ(seen.size(), 64u) << "a secret came twice";
}

TEST(ControlSecret, PreviousFileGetsTheNewSecretAfterTheController)
{
    const std::string secret(64, 'b');
    struct Case {
        const char* name;
        std::string config;
        std::string expected;
    };
    const Case cases[] = {
        { "old secret replaced",
            R"({"log":{},"experimental":{"clash_api":{"external_controller":"127.0.0.1:9192","secret":"old"}}})",
            R"({"log":{},"experimental":{"clash_api":{"external_controller":"127.0.0.1:9192","secret":")"
                + secret + R"("}}})" },
        { "no secret yet", R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:9192"}}})",
            R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:9192","secret":")" + secret
                + R"("}}})" },
        { "secret before the controller",
            R"({"experimental":{"clash_api":{"secret":"old","external_controller":"127.0.0.1:9192","x":1}}})",
            R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:9192","secret":")" + secret
                + R"(","x":1}}})" },
        { "no control interface", R"({"experimental":{}})", R"({"experimental":{}})" },
        { "not JSON", "{\"experimental\":", "{\"experimental\":" },
        { "controller of another kind", R"({"experimental":{"clash_api":[]}})",
            R"({"experimental":{"clash_api":[]}})" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(useControlSecret(c.config, secret), c.expected) << c.name;
}
