// A real tunnel end to end, inside a network namespace of its own (nothing leaves it): two
// REALITY servers made from the same core, an HTTP target on an address the configuration does
// not send direct, a subscription served locally, and the program's own "tarnctl connect" with
// the real core beside it and the fake Windows tools first on PATH.
#include "program_copy.h"
#include "real_core.h"
#include "reality_testbed.h"

#include "live_processes.h"
#include "private_namespaces.h"
#include "program_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <iostream>

namespace {

const char kNamespaceMark[] = "TARN_TUNNEL_IN_NAMESPACE";

bool guardTablePresent()
{
    return runTool(QStringLiteral("nft"), { "list", "table", "inet", "tarn_guard" }).exitCode == 0;
}

class Tunnel : public ::testing::Test {
protected:
    ~Tunnel() override
    {
        if (tarnctl.state() != QProcess::NotRunning) {
            tarnctl.kill();
            tarnctl.waitForFinished(5000);
        }
        for (const pid_t pid : liveProcessesOf(corePath()))
            ::kill(pid, SIGKILL);
    }

    QString corePath() const { return QDir(bin.path()).canonicalPath() + QStringLiteral("/tarn-core"); }

    // tarnctl beside a copy of the real core and the shipped rule sets, as the program ships.
    void layOutProgram()
    {
        const QString binPath = QDir(bin.path()).canonicalPath();
        copyProgram(binPath);
        if (HasFatalFailure())
            return;

        environment = fakeToolEnvironment(home, QStringLiteral(TARN_ENGINE_FAKE_TOOLS), binPath,
            QFileInfo(QStringLiteral(TARNCTL_PATH)).path());
        environment.remove(QString::fromLatin1(kNamespaceMark));
        tarnctl.setProcessEnvironment(environment);
        tarnctl.setProgram(binPath + QStringLiteral("/tarnctl"));
    }

    // Reads tarnctl's output until the predicate holds on it or the limit passes.
    bool waitFor(const std::function<bool()>& done, int limitMs)
    {
        QElapsedTimer spent;
        spent.start();
        while (!done() && spent.elapsed() < limitMs && tarnctl.state() == QProcess::Running) {
            tarnctl.waitForReadyRead(100);
            out += QString::fromUtf8(tarnctl.readAllStandardOutput());
        }
        return done();
    }
    QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
    QString dataFile(const QString& name) const { return findFile(home.filePath("data"), name); }
    QString debugLog() const { return readText(dataFile(QStringLiteral("speed_debug.txt"))); }

    static QString download(int bytes) { return RealityTestbed::downloadThroughProxy(bytes); }

    // The status code of a request to the core's control interface with the given curl options.
    static QString controlStatus(const QString& path, const QStringList& options = {})
    {
        return runTool(QStringLiteral("curl"),
            QStringList { QStringLiteral("-s"), QStringLiteral("-m"), QStringLiteral("3"),
                QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                QStringLiteral("%{http_code}") }
                + options + QStringList { QStringLiteral("http://127.0.0.1:9192") + path })
            .output;
    }
    static QStringList bearer(const QString& secret)
    {
        return { QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + secret };
    }
    // The control secret of the configuration file as written, which only its owner may read.
    QString writtenSecret() const
    {
        const QString path = dataFile(QStringLiteral("tarn_singbox.json"));
        struct stat info { };
        EXPECT_EQ(::stat(path.toUtf8().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << "mode of " << path.toStdString();
        const nlohmann::json config = nlohmann::json::parse(readText(path).toStdString());
        return QString::fromStdString(config["experimental"]["clash_api"].value("secret", std::string()));
    }

    RealityTestbed testbed;
    QTemporaryDir bin, home;
    QProcessEnvironment environment;
    QProcess tarnctl;
    QString out;
};

// Speed lines in bytes per second, as tarnctl prints them ("↓ 3.8 МБ/с   ↑ 12 Б/с").
double downloadSpeed(const QString& line)
{
    const auto match
        = QRegularExpression(QStringLiteral("^↓ (\\d+(?:\\.\\d)?) (Б|КБ|МБ)/с   ↑ ")).match(line);
    if (!match.hasMatch())
        return -1;
    const QString unit = match.captured(2);
    const double scale = unit == QStringLiteral("МБ") ? 1024.0 * 1024
        : unit == QStringLiteral("КБ")                ? 1024.0
                                                      : 1;
    return match.captured(1).toDouble() * scale;
}

} // namespace

TEST_F(Tunnel, ConnectsHealsToTheSecondServerAndCleansUp)
{
    REQUIRE_REAL_CORE();
    if (!insidePrivateNamespaces(kNamespaceMark, { QStringLiteral("-n") }))
        return;

    ASSERT_TRUE(QFileInfo(QStringLiteral("/dev/net/tun")).exists()) << "no TUN device in this namespace";
    layOutProgram();
    testbed.start();
    if (HasFatalFailure())
        return;

    // The subscription, downloaded from the local server by the program itself.
    QProcess importer;
    importer.setProcessEnvironment(environment);
    importer.start(tarnctl.program(), { QStringLiteral("import"), QStringLiteral("http://127.0.0.1/sub") });
    ASSERT_TRUE(importer.waitForFinished(30000));
    ASSERT_EQ(importer.exitCode(), 0) << importer.readAllStandardError().toStdString();

    QElapsedTimer clock;
    clock.start();
    tarnctl.start(tarnctl.program(), { QStringLiteral("connect") });
    ASSERT_TRUE(tarnctl.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return lines().contains(QStringLiteral("CONNECTED")); }, 30000))
        << out.toStdString() << tarnctl.readAllStandardError().toStdString()
        << readText(dataFile(QStringLiteral("singbox.log"))).toStdString();
    std::cout << "connect: " << clock.elapsed() << " ms to CONNECTED" << std::endl;
    EXPECT_TRUE(QNetworkInterface::interfaceFromName(QStringLiteral("tarn-tun")).isValid());

    // The configuration as written: both nodes, the bypass (the default toggle) on every node,
    // the rule sets read from the shipped files.
    const nlohmann::json config
        = nlohmann::json::parse(readText(dataFile(QStringLiteral("tarn_singbox.json"))).toStdString());
    ASSERT_EQ(config["outbounds"][0]["type"], "urltest") << config.dump();
    for (const auto& outbound : config["outbounds"]) {
        if (outbound["type"] == "vless") {
            EXPECT_EQ(outbound["tls"].value("fragment", false), true);
        }
    }
    EXPECT_EQ(config["route"]["rule_set"].size(), 6u);
    // Neither server resolves the latency-test host, so the group keeps its first node: the
    // server that carries the traffic.
    const int first = config["outbounds"][0]["outbounds"][0] == "node-1" ? 0 : 1;
    const int second = 1 - first;

    // Traffic through the proxy port reaches the target through the first server. The poll
    // takes totals of 0 for "no sample yet", so a first small transfer and two more polls
    // come before the one whose speed must show.
    EXPECT_EQ(download(1000).toStdString(), "200 1000");
    const qsizetype linesBefore = lines().size();
    ASSERT_TRUE(waitFor([&] { return lines().size() >= linesBefore + 2; }, 5000)) << out.toStdString();
    const QString viaTarget = RealityTestbed::carriesTargetLine();
    EXPECT_EQ(download(4000000).toStdString(), "200 4000000");
    EXPECT_TRUE(readText(testbed.serverLog(first)).contains(viaTarget));
    EXPECT_FALSE(readText(testbed.serverLog(second)).contains(viaTarget));
    // The speed line shows it, from the real control interface's totals.
    EXPECT_TRUE(waitFor(
        [&] {
            const QStringList all = lines();
            return std::any_of(
                all.begin(), all.end(), [](const QString& l) { return downloadSpeed(l) > 1e6; });
        },
        5000))
        << out.toStdString();
    const QString secret = writtenSecret();
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(secret).hasMatch())
        << secret.toStdString();
    const nlohmann::json totals = nlohmann::json::parse(runTool(QStringLiteral("curl"),
        QStringList { QStringLiteral("-s") } + bearer(secret)
            + QStringList { QStringLiteral("http://127.0.0.1:9192/connections") })
                                                            .output.toStdString());
    EXPECT_GE(totals["downloadTotal"].get<qint64>(), 4000000);
    // Without the secret, a local program or a web page (a foreign Origin, the WebSocket
    // stream) reads and cuts nothing.
    const QStringList page { QStringLiteral("-H"), QStringLiteral("Origin: http://attacker.example") };
    const QStringList webSocket { QStringLiteral("-H"), QStringLiteral("Connection: Upgrade"),
        QStringLiteral("-H"), QStringLiteral("Upgrade: websocket"), QStringLiteral("-H"),
        QStringLiteral("Sec-WebSocket-Version: 13"), QStringLiteral("-H"),
        QStringLiteral("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==") };
    const QStringList cut { QStringLiteral("-X"), QStringLiteral("DELETE") };
    for (const QString path : { "/connections", "/proxies", "/configs", "/traffic" }) {
        EXPECT_EQ(controlStatus(path).toStdString(), "401") << path.toStdString();
        EXPECT_EQ(controlStatus(path, page).toStdString(), "401") << path.toStdString();
        EXPECT_EQ(controlStatus(path, bearer(QString(secret).replace(0, 1, secret[0] == u'0' ? u'1' : u'0')))
                      .toStdString(),
            "401")
            << path.toStdString();
    }
    EXPECT_EQ(controlStatus(QStringLiteral("/connections"), cut + page).toStdString(), "401");
    EXPECT_EQ(controlStatus(QStringLiteral("/connections"), webSocket + page).toStdString(), "401");
    EXPECT_EQ(controlStatus(QStringLiteral("/traffic?token=wrong"), webSocket).toStdString(), "401");
    EXPECT_EQ(controlStatus(QStringLiteral("/connections"), bearer(secret)).toStdString(), "200");
    // The liveness probe reaches the target through the tunnel, and passes.
    EXPECT_TRUE(waitFor(
        [&] {
            return testbed.targetLog().contains(
                RealityTestbed::kCheckHost + QStringLiteral(" /generate_204"));
        },
        15000))
        << testbed.targetLog().toStdString();
    EXPECT_FALSE(debugLog().contains(QStringLiteral("health=DEAD"))) << debugLog().toStdString();

    // The first server dies: dead probes, the proxy withdrawn, a heal to the other server.
    const qsizetype connectedBefore = lines().count(QStringLiteral("CONNECTED"));
    clock.restart();
    testbed.killServer(first);
    ASSERT_TRUE(waitFor([&] { return debugLog().contains(QStringLiteral("heal=NEXT_NODE")); }, 90000))
        << debugLog().toStdString();
    std::cout << "heal: " << clock.elapsed() << " ms from the server's death to heal=NEXT_NODE" << std::endl;
    // The heal runs under the traffic guard, and the tunnel back lifts it.
    bool guardSeen = false;
    ASSERT_TRUE(waitFor(
        [&] {
            guardSeen = guardSeen || guardTablePresent();
            return lines().count(QStringLiteral("CONNECTED")) > connectedBefore
                && debugLog().contains(QStringLiteral("heal=DONE"));
        },
        60000))
        << out.toStdString() << debugLog().toStdString();
    EXPECT_TRUE(guardSeen) << "no traffic guard during the heal";
    EXPECT_TRUE(waitFor([] { return !guardTablePresent(); }, 1000)) << "the guard outlived the heal";
    std::cout << "heal: " << clock.elapsed() << " ms from the server's death to CONNECTED again" << std::endl;
    const QString log = debugLog();
    for (const char* line : { "health=DEAD", "heal=START", "heal=NEXT_NODE shift=1", "heal=DONE" })
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
    EXPECT_TRUE(readText(home.filePath("tools.log")).contains(QStringLiteral(R"("mode","'manual'")")));
    EXPECT_EQ(download(2000000).toStdString(), "200 2000000");
    EXPECT_TRUE(readText(testbed.serverLog(second)).contains(viaTarget));
    // The heal's connect made a secret of its own; the first one opens nothing any more.
    const QString healedSecret = writtenSecret();
    EXPECT_EQ(healedSecret.size(), 64);
    EXPECT_NE(healedSecret, secret);
    EXPECT_EQ(controlStatus(QStringLiteral("/connections"), bearer(secret)).toStdString(), "401");
    EXPECT_EQ(controlStatus(QStringLiteral("/connections"), bearer(healedSecret)).toStdString(), "200");

    // Ctrl+C: a clean exit, no core left, the adapter gone.
    ::kill(pid_t(tarnctl.processId()), SIGINT);
    ASSERT_TRUE(tarnctl.waitForFinished(30000));
    out += QString::fromUtf8(tarnctl.readAllStandardOutput());
    EXPECT_EQ(tarnctl.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarnctl.exitCode(), 0) << tarnctl.readAllStandardError().toStdString();
    EXPECT_EQ(lines().last(), QStringLiteral("DISCONNECTED"));
    EXPECT_TRUE(liveProcessesOf(corePath()).isEmpty());
    EXPECT_FALSE(QNetworkInterface::interfaceFromName(QStringLiteral("tarn-tun")).isValid());
    EXPECT_FALSE(guardTablePresent());
    // Nor any of its policy rules: the namespace's three defaults are all there is.
    const ToolRun rules = runTool(QStringLiteral("ip"), { "rule" });
    EXPECT_EQ(rules.output.count(u'\n'), 3) << rules.output.toStdString();
}
