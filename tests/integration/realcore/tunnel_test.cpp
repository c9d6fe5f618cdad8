// A real tunnel end to end, inside a network namespace of its own (nothing leaves it): two
// REALITY servers made from the same core, an HTTP target on an address the configuration does
// not send direct, a subscription served locally, and the program's own "tarnctl connect" with
// the real core beside it and the fake Windows tools first on PATH.
#include "real_core.h"

#include "live_processes.h"
#include "private_namespaces.h"
#include "program_environment.h"

#include <QDir>
#include <QDirIterator>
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

// Public by the configuration's reckoning (not private, so not sent direct), but only ever
// on this namespace's loopback.
const QString kTargetAddress = QStringLiteral("198.51.100.10");
const QString kCheckHost = QStringLiteral("connectivitycheck.gstatic.com");
const QString kUuid = QStringLiteral("6b04c825-4f35-4e06-8cc3-52defa8a750f");
const QString kShortId = QStringLiteral("a1b2c3d4");
const char kNamespaceMark[] = "TARN_TUNNEL_IN_NAMESPACE";

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

// One REALITY server: a VLESS inbound whose handshake target is a TLS 1.3 inbound of the same
// core, and a resolver that knows only the connectivity-check host (pointed at the target).
nlohmann::json serverConfig(int port, int handshakePort, const QString& privateKey,
    const QStringList& certificate, const QStringList& key)
{
    auto lines = [](const QStringList& list) {
        nlohmann::json out = nlohmann::json::array();
        for (const QString& line : list)
            out.push_back(line.toStdString());
        return out;
    };
    nlohmann::json hosts;
    hosts[kCheckHost.toStdString()] = { kTargetAddress.toStdString() };
    return {
        { "log", { { "level", "info" } } },
        { "dns",
            { { "servers", { { { "type", "hosts" }, { "tag", "hosts" }, { "predefined", hosts } } } } } },
        { "inbounds",
            { { { "type", "vless" }, { "tag", "vless-in" }, { "listen", "127.0.0.1" },
                  { "listen_port", port },
                  { "users", { { { "uuid", kUuid.toStdString() }, { "flow", "" } } } },
                  { "tls",
                      { { "enabled", true }, { "server_name", "target.test" },
                          { "reality",
                              { { "enabled", true },
                                  { "handshake",
                                      { { "server", "127.0.0.1" }, { "server_port", handshakePort } } },
                                  { "private_key", privateKey.toStdString() },
                                  { "short_id", { kShortId.toStdString() } } } } } } },
                { { "type", "http" }, { "tag", "handshake" }, { "listen", "127.0.0.1" },
                    { "listen_port", handshakePort },
                    { "tls",
                        { { "enabled", true }, { "server_name", "target.test" },
                            { "certificate", lines(certificate) }, { "key", lines(key) } } } } } },
        { "outbounds", { { { "type", "direct" }, { "tag", "direct" } } } },
        { "route", { { "default_domain_resolver", "hosts" } } },
    };
}

QStringList pemBlock(const QString& text, const QString& label)
{
    const qsizetype begin = text.indexOf(QStringLiteral("-----BEGIN ") + label);
    const QString end = QStringLiteral("-----END ") + label + QStringLiteral("-----");
    const qsizetype stop = text.indexOf(end);
    return begin < 0 || stop < 0 ? QStringList() : text.mid(begin, stop + end.size() - begin).split(u'\n');
}

class Tunnel : public ::testing::Test {
protected:
    ~Tunnel() override
    {
        for (QProcess* process : { &tarnctl, &target, &servers[0], &servers[1] }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        for (const pid_t pid : liveProcessesOf(corePath()))
            ::kill(pid, SIGKILL);
    }

    QString corePath() const { return QDir(bin.path()).canonicalPath() + QStringLiteral("/tarn-core"); }

    // tarnctl beside a copy of the real core and the shipped rule sets, as the program ships.
    void layOutProgram()
    {
        const QString binPath = QDir(bin.path()).canonicalPath();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARNCTL_PATH), binPath + QStringLiteral("/tarnctl")));
        ASSERT_TRUE(QFile::copy(*realcore::path(), corePath()));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TARN_NETCLEAN_PATH), binPath + QStringLiteral("/tarn-netclean")));
        for (const QString& name :
            { QStringLiteral("/tarnctl"), QStringLiteral("/tarn-core"), QStringLiteral("/tarn-netclean") })
            QFile::setPermissions(binPath + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(realcore::installRuleSets(binPath));

        environment = fakeToolEnvironment(home, QStringLiteral(TARN_ENGINE_FAKE_TOOLS), binPath,
            QFileInfo(QStringLiteral(TARNCTL_PATH)).path());
        environment.remove(QString::fromLatin1(kNamespaceMark));
        tarnctl.setProcessEnvironment(environment);
        tarnctl.setProgram(binPath + QStringLiteral("/tarnctl"));
    }

    // Both servers from one key pair and short id of the core's own generator.
    void startServers()
    {
        const realcore::Run pair
            = realcore::run({ QStringLiteral("generate"), QStringLiteral("reality-keypair") }, work.path(),
                QProcessEnvironment::systemEnvironment());
        const realcore::Run tls = realcore::run(
            { QStringLiteral("generate"), QStringLiteral("tls-keypair"), QStringLiteral("target.test") },
            work.path(), QProcessEnvironment::systemEnvironment());
        ASSERT_EQ(pair.exitCode, 0) << pair.output.toStdString();
        ASSERT_EQ(tls.exitCode, 0) << tls.output.toStdString();
        const QString keys = QString::fromUtf8(pair.output);
        const QString privateKey
            = QRegularExpression(QStringLiteral("PrivateKey: (\\S+)")).match(keys).captured(1);
        const QString publicKey
            = QRegularExpression(QStringLiteral("PublicKey: (\\S+)")).match(keys).captured(1);
        const QString pem = QString::fromUtf8(tls.output);
        QStringList links;
        for (int i = 0; i < 2; ++i) {
            const int port = 24431 + i;
            const QString config = work.filePath(QStringLiteral("server%1.json").arg(i));
            writeText(config,
                QByteArray::fromStdString(
                    serverConfig(port, 24441 + i, privateKey, pemBlock(pem, QStringLiteral("CERTIFICATE")),
                        pemBlock(pem, QStringLiteral("PRIVATE KEY")))
                        .dump()));
            servers[i].setProcessChannelMode(QProcess::MergedChannels);
            servers[i].setStandardOutputFile(serverLog(i));
            servers[i].start(*realcore::path(), { QStringLiteral("run"), QStringLiteral("-c"), config });
            ASSERT_TRUE(servers[i].waitForStarted());
            links << QStringLiteral(
                "vless://%1@127.0.0.1:%2?security=reality&pbk=%3&sid=%4&sni=target.test&fp=chrome#Server %5")
                         .arg(kUuid)
                         .arg(port)
                         .arg(publicKey, kShortId)
                         .arg(QChar(u'A' + i));
        }
        writeText(work.filePath(QStringLiteral("links.txt")), links.join(u'\n').toUtf8());
    }
    QString serverLog(int i) const { return work.filePath(QStringLiteral("server%1.log").arg(i)); }

    void startTarget()
    {
        target.setProcessChannelMode(QProcess::MergedChannels);
        target.setStandardOutputFile(work.filePath(QStringLiteral("target.log")));
        target.start(QStringLiteral("python3"),
            { QStringLiteral(TARN_TUNNEL_SERVER_SCRIPT), QStringLiteral("0.0.0.0"), QStringLiteral("80"),
                work.filePath(QStringLiteral("links.txt")) });
        ASSERT_TRUE(target.waitForStarted());
        QElapsedTimer spent;
        spent.start();
        while (!readText(work.filePath(QStringLiteral("target.log"))).contains(QStringLiteral("listening"))
            && spent.elapsed() < 10000)
            target.waitForFinished(100);
        ASSERT_TRUE(
            readText(work.filePath(QStringLiteral("target.log"))).contains(QStringLiteral("listening")));
    }
    QString targetLog() const { return readText(work.filePath(QStringLiteral("target.log"))); }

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
    QString dataFile(const QString& name) const
    {
        QDirIterator found(home.filePath("data"), { name }, QDir::Files, QDirIterator::Subdirectories);
        return found.hasNext() ? found.next() : QString();
    }
    QString debugLog() const { return readText(dataFile(QStringLiteral("speed_debug.txt"))); }

    // A download of `bytes` through the core's proxy port: the HTTP code and the size received.
    QString download(int bytes)
    {
        return runTool(QStringLiteral("curl"),
            { QStringLiteral("-s"), QStringLiteral("-m"), QStringLiteral("20"), QStringLiteral("-x"),
                QStringLiteral("http://127.0.0.1:12434"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("-w"), QStringLiteral("%{http_code} %{size_download}"),
                QStringLiteral("http://%1/bytes/%2").arg(kTargetAddress).arg(bytes) })
            .output;
    }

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

    QTemporaryDir bin, home, work;
    QProcessEnvironment environment;
    QProcess tarnctl, target;
    QProcess servers[2];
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

    // Loopback up, and the target's address on it: inside this namespace only.
    ASSERT_EQ(runTool(QStringLiteral("ip"), { "link", "set", "lo", "up" }).exitCode, 0);
    const ToolRun address
        = runTool(QStringLiteral("ip"), { "addr", "add", kTargetAddress + "/32", "dev", "lo" });
    ASSERT_EQ(address.exitCode, 0) << address.output.toStdString();
    ASSERT_TRUE(QFileInfo(QStringLiteral("/dev/net/tun")).exists()) << "no TUN device in this namespace";

    layOutProgram();
    startServers();
    startTarget();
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
    const QString viaTarget = QStringLiteral("inbound connection to %1:80").arg(kTargetAddress);
    EXPECT_EQ(download(4000000).toStdString(), "200 4000000");
    EXPECT_TRUE(readText(serverLog(first)).contains(viaTarget));
    EXPECT_FALSE(readText(serverLog(second)).contains(viaTarget));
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
    EXPECT_TRUE(
        waitFor([&] { return targetLog().contains(kCheckHost + QStringLiteral(" /generate_204")); }, 15000))
        << targetLog().toStdString();
    EXPECT_FALSE(debugLog().contains(QStringLiteral("health=DEAD"))) << debugLog().toStdString();

    // The first server dies: dead probes, the proxy withdrawn, a heal to the other server.
    const qsizetype connectedBefore = lines().count(QStringLiteral("CONNECTED"));
    clock.restart();
    servers[first].kill();
    servers[first].waitForFinished();
    ASSERT_TRUE(waitFor([&] { return debugLog().contains(QStringLiteral("heal=NEXT_NODE")); }, 90000))
        << debugLog().toStdString();
    std::cout << "heal: " << clock.elapsed() << " ms from the server's death to heal=NEXT_NODE" << std::endl;
    ASSERT_TRUE(waitFor(
        [&] {
            return lines().count(QStringLiteral("CONNECTED")) > connectedBefore
                && debugLog().contains(QStringLiteral("heal=DONE"));
        },
        60000))
        << out.toStdString() << debugLog().toStdString();
    std::cout << "heal: " << clock.elapsed() << " ms from the server's death to CONNECTED again" << std::endl;
    const QString log = debugLog();
    for (const char* line : { "health=DEAD", "heal=START", "heal=NEXT_NODE shift=1", "heal=DONE" })
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
    EXPECT_TRUE(readText(home.filePath("tools.log")).contains(QStringLiteral(R"("mode","'manual'")")));
    EXPECT_EQ(download(2000000).toStdString(), "200 2000000");
    EXPECT_TRUE(readText(serverLog(second)).contains(viaTarget));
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
    // Nor any of its policy rules: the namespace's three defaults are all there is.
    const ToolRun rules = runTool(QStringLiteral("ip"), { "rule" });
    EXPECT_EQ(rules.output.count(u'\n'), 3) << rules.output.toStdString();
}
