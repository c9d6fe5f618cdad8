#include "uplink.h"

#include "private_namespaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

const QString Uplink::kOwnAddress = QStringLiteral("192.0.2.1");
const QString Uplink::kOwnAddress6 = QStringLiteral("2001:db8:1::1");
// Off the link, behind the ISP's gateway, as the internet and the ISP's resolver are.
const QString Uplink::kTarget = QStringLiteral("198.51.100.10");
const QString Uplink::kTarget6 = QStringLiteral("2001:db8:80::10");
const QString Uplink::kIspResolver = QStringLiteral("198.51.100.53");
const QString Uplink::kPrivateHost = QStringLiteral("10.77.0.2");
const QStringList Uplink::kServerHosts { QStringLiteral("203.0.113.11"), QStringLiteral("203.0.113.12") };

namespace {

const char kGateway[] = "192.0.2.254";
const char kGateway6[] = "2001:db8:1::fe";
// The tunnel's remote resolver (the configuration's), where queries through it end.
const char kRemoteResolver[] = "1.1.1.1";

bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer spent;
    spent.start();
    while (!done()) {
        if (spent.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void run(const QStringList& command)
{
    const ToolRun result = runTool(command.first(), command.mid(1));
    ASSERT_EQ(result.exitCode, 0) << command.join(u' ').toStdString() << ": " << result.output.toStdString();
}

} // namespace

Uplink::~Uplink()
{
    m_far.kill();
    m_far.waitForFinished(5000);
}

void Uplink::start()
{
    run({ "ip", "link", "set", "lo", "up" });
    const QString link = QStringLiteral("%1/24,%2/64,10.77.0.2/24").arg(kGateway, kGateway6);
    const QString loopback
        = (QStringList { kTarget + "/32", kTarget6 + "/128", kIspResolver + "/32", kServerHosts[0] + "/32",
               kServerHosts[1] + "/32", QStringLiteral("%1/32").arg(kRemoteResolver) })
              .join(u',');
    m_far.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_far.start(QStringLiteral("unshare"),
        { "-n", "python3", TARN_UPLINK_FAR_SIDE_SCRIPT, "far0", link, loopback,
            QStringList { kTarget, kTarget6, kPrivateHost }.join(u','),
            QStringList { kIspResolver, kRemoteResolver }.join(u',') });
    ASSERT_TRUE(m_far.waitForStarted());
    ASSERT_TRUE(waitFor([this] { return arrivals().contains("waiting"); }, 10000));
    run({ "ip", "link", "add", "up0", "type", "veth", "peer", "name", "far0", "netns",
        QString::number(m_far.processId()) });
    run({ "ip", "addr", "add", kOwnAddress + "/24", "dev", "up0" });
    run({ "ip", "addr", "add", kOwnAddress6 + "/64", "dev", "up0", "nodad" });
    run({ "ip", "addr", "add", "10.77.0.1/24", "dev", "up0" });
    run({ "ip", "link", "set", "up0", "up" });
    run({ "ip", "route", "add", "default", "via", kGateway });
    run({ "ip", "-6", "route", "add", "default", "via", kGateway6 });
    ASSERT_TRUE(waitFor([this] { return arrivals().contains("ready"); }, 10000)) << m_log.toStdString();
}

QStringList Uplink::launcher() const
{
    return { "nsenter", "-t", QString::number(m_far.processId()), "-n", "--" };
}

void Uplink::blackHole(const QString& address)
{
    const QStringList nft = launcher() + QStringList { "nft" };
    run(nft + QStringList { "add", "table", "inet", "hole" });
    for (const QString hook : { "input", "output" })
        run(nft
            + QStringList { "add", "chain", "inet", "hole", hook, "{", "type", "filter", "hook", hook,
                "priority", "0", ";", "}" });
    run(nft + QStringList { "add", "rule", "inet", "hole", "input", "ip", "daddr", address, "drop" });
    run(nft + QStringList { "add", "rule", "inet", "hole", "output", "ip", "saddr", address, "drop" });
}

QStringList Uplink::arrivals()
{
    m_log += QString::fromUtf8(m_far.readAllStandardOutput());
    return m_log.split(u'\n', Qt::SkipEmptyParts);
}

UserTraffic::UserTraffic(const QString& name)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
        { TARN_USER_TRAFFIC_SCRIPT, "0.2", QStringList { Uplink::kTarget, Uplink::kTarget6 }.join(u','),
            Uplink::kIspResolver, name, Uplink::kPrivateHost });
    EXPECT_TRUE(m_process.waitForStarted());
}

UserTraffic::~UserTraffic()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void UserTraffic::finish()
{
    m_process.closeWriteChannel();
    EXPECT_TRUE(waitFor([this] { return m_process.state() == QProcess::NotRunning; }, 10000));
    outcomes();
}

QStringList UserTraffic::outcomes()
{
    m_out += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_out.split(u'\n', Qt::SkipEmptyParts);
}

int UserTraffic::rounds()
{
    const QStringList lines = outcomes();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (line->startsWith(QStringLiteral("round ")))
            return line->section(u' ', 1, 1).toInt();
    return 0;
}
