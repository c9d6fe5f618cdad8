#include "reality_testbed.h"

#include "engine/config_settings.h"
#include "private_namespaces.h"
#include "real_core.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

const QString RealityTestbed::kTargetAddress = QStringLiteral("198.51.100.10");
const QString RealityTestbed::kCheckHost = QStringLiteral("connectivitycheck.gstatic.com");

namespace {

const QString kUuid = QStringLiteral("6b04c825-4f35-4e06-8cc3-52defa8a750f");
const QString kShortId = QStringLiteral("a1b2c3d4");

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

// One REALITY server: a VLESS inbound whose handshake target is a TLS 1.3 inbound of the same
// core, and a resolver that knows only the connectivity-check host (pointed at the target) and,
// when given an address for it, the latency-test host.
nlohmann::json serverConfig(int port, int handshakePort, const QString& privateKey,
    const QStringList& certificate, const QStringList& key, const QString& latencyTestAddress)
{
    auto lines = [](const QStringList& list) {
        nlohmann::json out = nlohmann::json::array();
        for (const QString& line : list)
            out.push_back(line.toStdString());
        return out;
    };
    nlohmann::json hosts;
    hosts[RealityTestbed::kCheckHost.toStdString()] = { RealityTestbed::kTargetAddress.toStdString() };
    if (!latencyTestAddress.isEmpty()) {
        const QString latencyHost = QUrl(QString::fromLatin1(configsettings::kLatencyTestUrl)).host();
        hosts[latencyHost.toStdString()] = { latencyTestAddress.toStdString() };
    }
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

} // namespace

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString findFile(const QString& folder, const QString& name)
{
    QDirIterator found(folder, { name }, QDir::Files, QDirIterator::Subdirectories);
    return found.hasNext() ? found.next() : QString();
}

RealityTestbed::RealityTestbed(RealityTestbedOptions options)
    : m_options(std::move(options))
{
    for (int i = 0; i < m_options.servers; ++i)
        m_servers.push_back(std::make_unique<QProcess>());
}

RealityTestbed::~RealityTestbed()
{
    std::vector<QProcess*> processes { &m_target };
    for (const auto& server : m_servers)
        processes.push_back(server.get());
    for (QProcess* process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QString RealityTestbed::latencyTestAddress(int index)
{
    return QStringLiteral("198.51.100.%1").arg(21 + index);
}

void RealityTestbed::start()
{
    ASSERT_EQ(runTool(QStringLiteral("ip"), { "link", "set", "lo", "up" }).exitCode, 0);
    QStringList addresses { kTargetAddress };
    if (m_options.answerLatencyTests) {
        for (int i = 0; i < m_options.servers; ++i)
            addresses << latencyTestAddress(i);
    }
    for (const QString& each : addresses) {
        const ToolRun address = runTool(QStringLiteral("ip"), { "addr", "add", each + "/32", "dev", "lo" });
        ASSERT_EQ(address.exitCode, 0) << address.output.toStdString();
    }
    startServers();
    if (::testing::Test::HasFatalFailure())
        return;
    startTarget();
}

// Every server from one key pair and short id of the core's own generator.
void RealityTestbed::startServers()
{
    const realcore::Run pair
        = realcore::run({ QStringLiteral("generate"), QStringLiteral("reality-keypair") }, m_work.path(),
            QProcessEnvironment::systemEnvironment());
    const realcore::Run tls = realcore::run(
        { QStringLiteral("generate"), QStringLiteral("tls-keypair"), QStringLiteral("target.test") },
        m_work.path(), QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(pair.exitCode, 0) << pair.output.toStdString();
    ASSERT_EQ(tls.exitCode, 0) << tls.output.toStdString();
    const QString keys = QString::fromUtf8(pair.output);
    const QString privateKey
        = QRegularExpression(QStringLiteral("PrivateKey: (\\S+)")).match(keys).captured(1);
    const QString publicKey = QRegularExpression(QStringLiteral("PublicKey: (\\S+)")).match(keys).captured(1);
    const QString pem = QString::fromUtf8(tls.output);
    QStringList links;
    for (int i = 0; i < m_options.servers; ++i) {
        const int port = 24431 + i;
        const QString config = m_work.filePath(QStringLiteral("server%1.json").arg(i));
        writeText(config,
            QByteArray::fromStdString(serverConfig(port, 24441 + i, privateKey,
                pemBlock(pem, QStringLiteral("CERTIFICATE")), pemBlock(pem, QStringLiteral("PRIVATE KEY")),
                m_options.answerLatencyTests ? latencyTestAddress(i) : QString())
                                          .dump()));
        startServer(i);
        if (::testing::Test::HasFatalFailure())
            return;
        links << QStringLiteral(
            "vless://%1@127.0.0.1:%2?security=reality&pbk=%3&sid=%4&sni=target.test&fp=chrome#Server%20%5")
                     .arg(kUuid)
                     .arg(port)
                     .arg(publicKey, kShortId)
                     .arg(QChar(u'A' + i));
    }
    writeText(m_work.filePath(QStringLiteral("links.txt")), links.join(u'\n').toUtf8());
}

void RealityTestbed::startTarget()
{
    m_target.setProcessChannelMode(QProcess::MergedChannels);
    m_target.setStandardOutputFile(m_work.filePath(QStringLiteral("target.log")));
    QStringList delays;
    for (int i = 0; i < m_options.latencyTestDelaysMs.size(); ++i)
        delays << QStringLiteral("%1=%2").arg(latencyTestAddress(i)).arg(m_options.latencyTestDelaysMs[i]);
    m_target.start(QStringLiteral("python3"),
        { QStringLiteral(TARN_TUNNEL_SERVER_SCRIPT), QStringLiteral("0.0.0.0"), QStringLiteral("80"),
            m_work.filePath(QStringLiteral("links.txt")), delays.join(u',') });
    ASSERT_TRUE(m_target.waitForStarted());
    QElapsedTimer spent;
    spent.start();
    while (!targetLog().contains(QStringLiteral("listening")) && spent.elapsed() < 10000)
        m_target.waitForFinished(100);
    ASSERT_TRUE(targetLog().contains(QStringLiteral("listening")));
}

void RealityTestbed::startServer(int index)
{
    QProcess& server = *m_servers[index];
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(serverLog(index), QIODevice::Append);
    server.start(*realcore::path(),
        { QStringLiteral("run"), QStringLiteral("-c"),
            m_work.filePath(QStringLiteral("server%1.json").arg(index)) });
    ASSERT_TRUE(server.waitForStarted());
    // Listening before it counts as up: a test that reaches it sooner finds it dead.
    QElapsedTimer spent;
    spent.start();
    for (;;) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(24431 + index));
        if (probe.waitForConnected(500))
            break;
        ASSERT_LT(spent.elapsed(), 10000) << "server " << index << " does not listen";
        server.waitForFinished(100);
    }
}

void RealityTestbed::killServer(int index)
{
    m_servers[index]->kill();
    m_servers[index]->waitForFinished();
}

QString RealityTestbed::serverLog(int index) const
{
    return m_work.filePath(QStringLiteral("server%1.log").arg(index));
}

QString RealityTestbed::targetLog() const
{
    return readText(m_work.filePath(QStringLiteral("target.log")));
}

QString RealityTestbed::carriesTargetLine()
{
    return QStringLiteral("inbound connection to %1:80").arg(kTargetAddress);
}

QString RealityTestbed::downloadThroughProxy(int bytes)
{
    return runTool(QStringLiteral("curl"),
        { QStringLiteral("-s"), QStringLiteral("-m"), QStringLiteral("20"), QStringLiteral("-x"),
            QStringLiteral("http://127.0.0.1:12434"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
            QStringLiteral("-w"), QStringLiteral("%{http_code} %{size_download}"),
            QStringLiteral("http://%1/bytes/%2").arg(kTargetAddress).arg(bytes) })
        .output;
}
