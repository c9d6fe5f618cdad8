// tarn-netclean against the kernel: the rules a SIGKILLed real core (the program's own
// configuration) leaves behind blackhole IPv6; tarn-netclean, run as uid 65534 with nothing but
// its file capability, removes them and nothing else, and leaves a running tunnel alone unless
// asked.
#include "linux_net.h"
#include "real_core.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace linuxnet;

const char kNamespaceMark[] = "TARN_NETCLEAN_IN_NAMESPACE";
const QString kTun = QStringLiteral("tarn-tun");

// What a fresh network namespace has.
const QStringList kDefaultRules4 { QStringLiteral("0:\tfrom all lookup local"),
    QStringLiteral("32766:\tfrom all lookup main"), QStringLiteral("32767:\tfrom all lookup default") };

class Netclean : public ::testing::Test {
protected:
    ~Netclean() override
    {
        if (core.state() != QProcess::NotRunning) {
            core.kill();
            core.waitForFinished(5000);
        }
    }

    // True inside the test's own network namespace once its network is up; false in the parent
    // (which takes the verdict of the run inside) and when the set-up failed.
    static bool inside()
    {
        if (!insidePrivateNamespaces(kNamespaceMark, { QStringLiteral("-n") }))
            return false;
        EXPECT_TRUE(setUpNetwork());
        return !HasFailure();
    }
    // The real core as root on the program's configuration, until its adapter is up.
    void startCore()
    {
        QFile config(work.filePath(QStringLiteral("tarn_singbox.json")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(programConfig());
        config.close();
        core.setProcessEnvironment(realcore::connectEnvironment());
        core.setProcessChannelMode(QProcess::MergedChannels);
        core.start(*realcore::path(), { QStringLiteral("run"), QStringLiteral("-c"), config.fileName() });
        ASSERT_TRUE(core.waitForStarted());
        ASSERT_TRUE(waitForLink(kTun, true)) << core.readAll().toStdString();
    }
    // tarn-netclean as uid 65534 from a copy with or without its capability.
    ToolRun netclean(bool capable, const QStringList& arguments = {})
    {
        const QString copy = installCopy(
            QStringLiteral(TARN_NETCLEAN_PATH), bin.path(), QStringLiteral("tarn-netclean"), capable);
        EXPECT_FALSE(copy.isEmpty());
        return runTool(QStringLiteral("setpriv"), asNobody(copy, arguments));
    }
    static QStringList routes(const QString& table)
    {
        return runTool(QStringLiteral("ip"), { "route", "show", "table", table })
            .output.split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir bin, work;
    QProcess core;
};

} // namespace

TEST_F(Netclean, RemovesWhatAKilledCoreLeftAndNothingElse)
{
    REQUIRE_REAL_CORE();
    if (!inside())
        return;
    ASSERT_TRUE(ipv6Answers());
    startCore();
    if (HasFatalFailure())
        return;
    core.kill();
    ASSERT_TRUE(core.waitForFinished(5000));
    ASSERT_TRUE(waitForLink(kTun, false));
    ASSERT_FALSE(ipv6Answers()) << "the killed core left no blackhole: nothing to test";
    ASSERT_TRUE(rules(QStringLiteral("-4")).filter(QStringLiteral("9000:")).size() == 1)
        << rules(QStringLiteral("-4")).join(u'\n').toStdString();

    // The user's own rules and routes, beside the core's priorities and table and inside them.
    for (const QStringList& own : QList<QStringList> { { "rule", "add", "pref", "8999", "lookup", "2022" },
             { "rule", "add", "pref", "9005", "lookup", "100" },
             { "-6", "rule", "add", "pref", "9011", "lookup", "100" },
             { "route", "add", "10.9.0.0/16", "dev", "lo", "table", "2021" } })
        ASSERT_EQ(runTool(QStringLiteral("ip"), own).exitCode, 0) << own.join(u' ').toStdString();
    // A route in the core's table, which goes with the rest of it.
    ASSERT_EQ(
        runTool(QStringLiteral("ip"), { "route", "add", "unreachable", "10.77.0.0/16", "table", "2022" })
            .exitCode,
        0);
    const QStringList leftRules4 = rules(QStringLiteral("-4"));

    // Without its capability it can do nothing, and says so.
    const ToolRun refused = netclean(false);
    EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(QStringLiteral("Operation not permitted")))
        << refused.output.toStdString();
    EXPECT_EQ(rules(QStringLiteral("-4")), leftRules4);

    const ToolRun cleaned = netclean(true);
    EXPECT_EQ(cleaned.exitCode, 0) << cleaned.output.toStdString();
    EXPECT_TRUE(ipv6Answers()) << rules(QStringLiteral("-6")).join(u'\n').toStdString();
    EXPECT_EQ(rules(QStringLiteral("-4")),
        QStringList({ kDefaultRules4[0], QStringLiteral("8999:\tfrom all lookup 2022"),
            QStringLiteral("9005:\tfrom all lookup 100"), kDefaultRules4[1], kDefaultRules4[2] }));
    EXPECT_EQ(rules(QStringLiteral("-6")),
        QStringList({ QStringLiteral("0:\tfrom all lookup local"),
            QStringLiteral("9011:\tfrom all lookup 100"), QStringLiteral("32766:\tfrom all lookup main") }));
    EXPECT_EQ(
        routes(QStringLiteral("2021")), QStringList({ QStringLiteral("10.9.0.0/16 dev lo scope link ") }));
    EXPECT_TRUE(routes(QStringLiteral("2022")).isEmpty())
        << routes(QStringLiteral("2022")).join(u'\n').toStdString();
}

TEST_F(Netclean, LeavesARunningTunnelAloneUnlessAskedToIncludeIt)
{
    REQUIRE_REAL_CORE();
    if (!inside())
        return;
    startCore();
    if (HasFatalFailure())
        return;
    const QStringList running4 = rules(QStringLiteral("-4"));
    const QStringList running6 = rules(QStringLiteral("-6"));
    ASSERT_NE(running4, kDefaultRules4);

    const ToolRun left = netclean(true);
    EXPECT_EQ(left.exitCode, 0) << left.output.toStdString();
    EXPECT_TRUE(left.output.contains(QStringLiteral("tarn-tun exists; nothing removed")))
        << left.output.toStdString();
    EXPECT_TRUE(linkExists(kTun));
    EXPECT_EQ(rules(QStringLiteral("-4")), running4);
    EXPECT_EQ(rules(QStringLiteral("-6")), running6);

    const ToolRun included = netclean(true, { QStringLiteral("--include-active") });
    EXPECT_EQ(included.exitCode, 0) << included.output.toStdString();
    EXPECT_FALSE(linkExists(kTun));
    EXPECT_EQ(rules(QStringLiteral("-4")), kDefaultRules4);
    EXPECT_TRUE(ipv6Answers());
}

TEST_F(Netclean, TakesNoInputButItsOneFlag)
{
    for (const QStringList& arguments :
        QList<QStringList> { { "--include-active", "extra" }, { "--force" }, { "-include-active" } }) {
        const ToolRun run = runTool(QStringLiteral(TARN_NETCLEAN_PATH), arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.output.startsWith(QStringLiteral("usage: tarn-netclean")))
            << run.output.toStdString();
    }
}
