// Every shape of configuration the program writes, loaded by the real core's own "check" with
// the environment and working directory a connect gives it, and started for real in a private
// network namespace: the core must still be running when a connect would call it ready.
#include "real_core.h"

#include "engine/bypass.h"
#include "engine/config_builder.h"
#include "engine/control_secret.h"
#include "engine/core_contract.h"
#include "engine/rule_sets.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace {

const QString kUuid = QStringLiteral("6b04c825-4f35-4e06-8cc3-52defa8a750f");
const QString kPublicKey = QStringLiteral("aJ1EoLpRRjksOihgjBArkot0siLzx8vHxFrO_MbNEAs");

QString reality(const QString& host, const QString& extra = QString())
{
    return QStringLiteral("vless://%1@%2:443?security=reality&pbk=%3&sid=eb1a97a2&sni=www.example.com%4#R %2")
        .arg(kUuid, host, kPublicKey, extra);
}
// The shapes other clients' links take: TLS with ALPN and a transport we ignore, an IPv6 host
// without port, a percent-encoded id, no fingerprint.
const QString kTls = QStringLiteral(
    "vless://%36b04c825-4f35-4e06-8cc3-52defa8a750f@tls.example.net:8443?security=tls&alpn=h2,%20http/1.1,,"
    "&type=ws&path=%2Fws&fp=&flow=xtls-rprx-vision#TLS");
const QString kIpv6 = QStringLiteral("vless://%1@[2001:db8::7]?pbk=%2&fp=firefox#v6").arg(kUuid, kPublicKey);
const QString kVmess = QStringLiteral("vmess://eyJhZGQiOiJ2bS5leGFtcGxlLmNvbSIsInBvcnQiOjQ0M30=");
// Links the program refuses because the core would stop on them with every other node.
const QStringList kRefused {
    reality(QStringLiteral("bad-key.example")).replace(kPublicKey, QStringLiteral("abc")),
    reality(QStringLiteral("bad-sid.example"))
        .replace(QStringLiteral("sid=eb1a97a2"), QStringLiteral("sid=xyz")),
    reality(QStringLiteral("long-sid.example"))
        .replace(QStringLiteral("sid=eb1a97a2"), QStringLiteral("sid=0123456789abcdef01")),
    reality(QStringLiteral("bad-fp.example"), QStringLiteral("&fp=chrome120")),
    reality(QStringLiteral("bad-flow.example"), QStringLiteral("&flow=xtls-rprx-direct")),
};

struct Shape {
    const char* name;
    QStringList links;
    bool ruDirect, bypass;
    std::int64_t nodeShift;
};

std::vector<Shape> shapes()
{
    const QStringList several { reality(QStringLiteral("203.0.113.1")), kTls, kIpv6 };
    return {
        { "one node", { reality(QStringLiteral("203.0.113.1"), QStringLiteral("&flow=xtls-rprx-vision")) },
            true, false, 0 },
        { "several nodes with the latency-test group", several, true, false, 0 },
        { "several nodes, next node", several, true, false, 1 },
        { "ruDirect off", several, false, false, 0 },
        { "bypass on", several, true, true, 0 },
        { "bypass on, ruDirect off", several, false, true, 2 },
        { "one node with bypass", { kTls }, true, true, 0 },
        { "a VMess link first", QStringList { kVmess } + several, true, true, 0 },
        { "refused links mixed in",
            QStringList { kRefused[0], several[0] } + kRefused.mid(1) + several.mid(1), true, true, 0 },
    };
}

class RealCoreCheck : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_REAL_CORE(); }

    // Written where a connect writes it; the core runs in the executable's directory.
    QString write(const std::string& config)
    {
        QFile file(dataDir.filePath(QString::fromUtf8(corecontract::kConfigFileName)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(config.data(), qint64(config.size()));
        return file.fileName();
    }
    realcore::Run check(const QString& configPath, const QProcessEnvironment& environment)
    {
        return realcore::run(
            { QStringLiteral("check"), QStringLiteral("-c"), configPath }, binDir.path(), environment);
    }

    const RuleSetFolder rules { QStringLiteral(TARN_RULESET_DIR) };
    QTemporaryDir dataDir;
    QTemporaryDir binDir;
};

// As a connect makes it: built once with the shipped rule sets and the bypass in it.
std::string connectText(const Shape& shape, const RuleSetFolder& rules)
{
    return coreconfig::buildConfigFromLinks(
        shape.links, shape.ruDirect, shape.nodeShift, rules, shape.bypass, coreconfig::newControlSecret());
}

// A configuration file left by an earlier connect whose rule sets were remote downloads, read
// back now that the files ship: both rewrites turn it into what the core must accept.
std::string fallbackText(const RuleSetFolder& rules)
{
    const RuleSetFolder missing { QStringLiteral("/nonexistent") };
    nlohmann::ordered_json earlier = nlohmann::ordered_json::parse(
        coreconfig::buildConfigFromLinks({ reality(QStringLiteral("203.0.113.1")), kTls }, true, 0, missing,
            false, coreconfig::newControlSecret()));
    for (auto& entry : earlier["route"]["rule_set"])
        entry["url"] = "https://rules.example.com/" + entry["tag"].get<std::string>() + ".srs";
    return coreconfig::applyBypass(coreconfig::useLocalRuleSets(earlier.dump(), rules), true);
}

// The shape's own facts, so a shape that silently lost what it stands for fails here.
void expectShape(const Shape& shape, const nlohmann::json& config)
{
    const auto& outbounds = config["outbounds"];
    const auto nodes = std::count_if(
        outbounds.begin(), outbounds.end(), [](const nlohmann::json& o) { return o["type"] == "vless"; });
    const bool group = outbounds[0]["type"] == "urltest";
    EXPECT_EQ(group, nodes > 1);
    EXPECT_EQ(config["route"]["rule_set"].size(), shape.ruDirect ? 6u : 0u);
    for (const auto& entry : config["route"]["rule_set"])
        EXPECT_EQ(entry["type"], "local") << entry.dump();
    for (const auto& outbound : outbounds) {
        if (outbound["type"] == "vless") {
            EXPECT_EQ(outbound["tls"].value("fragment", false), shape.bypass) << outbound.dump();
        }
    }
}

} // namespace

TEST_F(RealCoreCheck, EveryShapeTheProgramWritesPasses)
{
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const std::string text = connectText(shape, rules);
        expectShape(shape, nlohmann::json::parse(text));
        const realcore::Run result = check(write(text), realcore::connectEnvironment());
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_FALSE(result.output.contains("FATAL")) << result.output.toStdString();
    }
    SCOPED_TRACE("the fallback file after both rewrites");
    const std::string text = fallbackText(rules);
    const nlohmann::json fallback = nlohmann::json::parse(text);
    for (const auto& entry : fallback["route"]["rule_set"])
        EXPECT_EQ(entry["type"], "local") << entry.dump();
    const realcore::Run result = check(write(text), realcore::connectEnvironment());
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

// What the two variables are for. The core of this line stops on the special outbounds
// ("block", "dns") unless told to keep them; the legacy DNS servers (given by "address") are
// only a warning until the line before their removal, where they stop it the same way.
TEST_F(RealCoreCheck, TheConnectVariablesKeepTheDeprecatedPartsLoading)
{
    const std::string text = connectText(shapes()[1], rules);
    const QString configPath = write(text);
    struct Case {
        const char* name;
        bool dnsVariable, outboundsVariable;
        bool loads;
    };
    const Case cases[] = {
        { "neither", false, false, false },
        { "only the DNS servers one", true, false, false },
        { "only the special outbounds one", false, true, true },
        { "both, as a connect sets them", true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ENABLE_DEPRECATED_LEGACY_DNS_SERVERS"));
        environment.remove(QStringLiteral("ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS"));
        if (c.dnsVariable)
            environment.insert(
                QStringLiteral("ENABLE_DEPRECATED_LEGACY_DNS_SERVERS"), QStringLiteral("true"));
        if (c.outboundsVariable)
            environment.insert(QStringLiteral("ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS"), QStringLiteral("true"));
        const realcore::Run result = check(configPath, environment);
        const std::string output = result.output.toStdString();
        EXPECT_EQ(result.exitCode == 0, c.loads) << output;
        EXPECT_EQ(result.output.contains("set environment variable ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS=true"),
            !c.loads)
            << output;
        EXPECT_TRUE(result.output.contains("legacy DNS servers is deprecated")) << output;
    }
}

// Why the program refuses some links: unrefused, each value stops the core at start-up, with
// every other node of the configuration.
TEST_F(RealCoreCheck, TheValuesTheProgramRefusesStopTheCore)
{
    struct Case {
        const char* pointer;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        { "/tls/reality/public_key", "abc", "invalid public_key" },
        { "/tls/reality/short_id", "xyz", "decode short_id" },
        { "/tls/reality/short_id", "0123456789abcdef01", "index out of range" },
        { "/tls/utls/fingerprint", "chrome120", "unknown uTLS fingerprint: chrome120" },
        { "/flow", "xtls-rprx-direct", "unsupported flow: xtls-rprx-direct" },
    };
    const nlohmann::json good = nlohmann::json::parse(connectText(shapes()[1], rules));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pointer) + "=" + c.value);
        nlohmann::json bad = good;
        for (auto& outbound : bad["outbounds"])
            if (outbound["type"] == "vless" && outbound.contains("tls")
                && outbound["tls"].contains("reality")) {
                outbound[nlohmann::json::json_pointer(c.pointer)] = c.value;
                break;
            }
        const realcore::Run result = check(write(bad.dump()), realcore::connectEnvironment());
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.output.contains(c.message)) << result.output.toStdString();
    }
}

// "check" only builds the core's parts; a start also opens the rule-set files, creates the
// adapter and binds the ports. Each shape runs in a network namespace of its own (the adapter
// and the fixed ports do not meet), all at once; a core alive after the readiness wait is one
// a connect calls ready.
TEST_F(RealCoreCheck, EveryShapeStartsAndStaysUp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "skipped: no unshare on this machine";
    std::vector<std::pair<std::string, std::string>> texts;
    for (const Shape& shape : shapes())
        texts.emplace_back(shape.name, connectText(shape, rules));
    texts.emplace_back("the fallback file", fallbackText(rules));

    std::vector<std::unique_ptr<QProcess>> cores;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        QFile file(dataDir.filePath(QStringLiteral("shape%1.json").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(texts[i].second.data(), qint64(texts[i].second.size()));
        file.close();
        auto core = std::make_unique<QProcess>();
        core->setProcessChannelMode(QProcess::MergedChannels);
        core->setWorkingDirectory(binDir.path());
        core->setProcessEnvironment(realcore::connectEnvironment());
        core->start(QStringLiteral("unshare"),
            { QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("ip link set lo up && exec \"$0\" run -c \"$1\""), *realcore::path(),
                file.fileName() });
        ASSERT_TRUE(core->waitForStarted());
        cores.push_back(std::move(core));
    }
    std::this_thread::sleep_for(corecontract::kReadinessWait + std::chrono::seconds(1));
    for (std::size_t i = 0; i < cores.size(); ++i) {
        SCOPED_TRACE(texts[i].first);
        QProcess& core = *cores[i];
        const bool running = !core.waitForFinished(0);
        core.terminate();
        if (!core.waitForFinished(5000)) {
            core.kill();
            core.waitForFinished(5000);
        }
        const QByteArray output = core.readAll();
        EXPECT_TRUE(running) << output.toStdString();
        EXPECT_FALSE(output.contains("FATAL")) << output.toStdString();
    }
}

// The fake core the other tests use refuses at start-up exactly what the real one refuses.
TEST_F(RealCoreCheck, TheFakeCoreRefusesWhatTheRealOneRefuses)
{
    struct Case {
        const char* pointer; // into the first REALITY node; empty: the configuration unchanged
        const char* value;
        bool withVariables;
    };
    const Case cases[] = {
        { "", "", true },
        { "", "", false },
        { "/tls/reality/public_key", "abc", true },
        { "/tls/reality/public_key", "aJ1EoLpRRjksOihgjBArkot0siLzx8vHxFrO_MbNEAs=", true },
        { "/tls/reality/short_id", "xyz", true },
        { "/tls/reality/short_id", "abc", true },
        { "/tls/reality/short_id", "", true },
        { "/tls/reality/short_id", "0123456789abcdef", true },
        { "/tls/reality/short_id", "0123456789abcdef01", true },
        { "/tls/utls/fingerprint", "chrome120", true },
        { "/tls/utls/fingerprint", "randomized", true },
        { "/flow", "xtls-rprx-direct", true },
        { "/flow", "xtls-rprx-vision", true },
    };
    const nlohmann::json good = nlohmann::json::parse(connectText(shapes()[1], rules));
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.pointer) + "=" + c.value + (c.withVariables ? "" : " without the variables"));
        nlohmann::json config = good;
        for (auto& outbound : config["outbounds"])
            if (*c.pointer && outbound["type"] == "vless" && outbound["tls"].contains("reality")) {
                outbound[nlohmann::json::json_pointer(c.pointer)] = c.value;
                break;
            }
        const QString path = write(config.dump());
        QProcessEnvironment environment
            = c.withVariables ? realcore::connectEnvironment() : QProcessEnvironment::systemEnvironment();
        if (!c.withVariables)
            environment.remove(QStringLiteral("ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS"));
        const realcore::Run real = check(path, environment);

        QProcess fake;
        fake.setProcessChannelMode(QProcess::MergedChannels);
        fake.setProcessEnvironment(environment);
        // In a network namespace of its own, so the fixed ports are free whatever else runs.
        fake.start(QStringLiteral("unshare"),
            { QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("ip link set lo up && exec \"$0\" run -c \"$1\""),
                QStringLiteral(TARN_FAKE_CORE), path });
        // A refusing fake exits within a second, well inside the connect's readiness wait.
        const bool fakeRefused = fake.waitForFinished(2000) && fake.exitCode() != 0;
        if (fake.state() != QProcess::NotRunning) {
            fake.kill();
            fake.waitForFinished();
        }
        EXPECT_EQ(fakeRefused, real.exitCode != 0)
            << "real: " << real.output.toStdString() << "\nfake: " << fake.readAll().toStdString();
    }
}
