// tarn-netguard for real: the program's own hold and lift (HelperTrafficGuard over the real
// process runner), the engine's kill switch over it, and a killed program, against the kernel's
// nftables, in a network namespace with a veth uplink to a far side that logs whatever reaches it.
#include "core/clock.h"
#include "core/process_runner.h"
#include "engine/desktop_vpn.h"
#include "engine/helper_traffic_guard.h"
#include "engine/traffic_guard_contract.h"
#include "fake_platform.h"
#include "fixed_core_config.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "model/kill_switch.h"
#include "private_namespaces.h"
#include "task_probe.h"
#include "tcp_reach.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <iostream>

namespace {

const char kNamespaceMark[] = "TARN_NETGUARD_IN_NAMESPACE";
// Not private by the configuration's reckoning: the far side's "internet" address.
const char kPublicAddress[] = "198.51.100.2";
// A private network on the same link, which the guard keeps reachable.
const char kPrivateAddress[] = "10.77.0.2";

// A DNS query's worth of bytes to address:53; what reaches the far side is in its log.
void sendQuery(const char* address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    const char query[] = "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x07"
                         "blocked\x04test\x00\x00\x01\x00\x01";
    ::sendto(fd, query, sizeof query - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

bool tablePresent()
{
    return runTool(QStringLiteral("nft"), { "list", "table", "inet", guardcontract::kTableName }).exitCode
        == 0;
}

bool waitUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

class NetGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable(kNamespaceMark) != QStringLiteral("1"))
            return;
        ASSERT_EQ(runTool(QStringLiteral("ip"), { "link", "set", "lo", "up" }).exitCode, 0);
        if (runTool(QStringLiteral("nft"), { "list", "ruleset" }).exitCode != 0)
            GTEST_SKIP() << "skipped: no nftables here";
        far.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString addresses = QStringList { kPublicAddress, kPrivateAddress }.join(u',');
        far.start(QStringLiteral("unshare"),
            { QStringLiteral("-n"), QStringLiteral("python3"), QStringLiteral(TARN_FAR_SIDE_SCRIPT),
                QStringLiteral("far0"),
                QStringLiteral("%1/24,%2/24")
                    .arg(QLatin1String(kPublicAddress), QLatin1String(kPrivateAddress)),
                QString(), addresses, addresses });
        ASSERT_TRUE(far.waitForStarted());
        ASSERT_TRUE(waitUntil([this] { return farLog().contains(QStringLiteral("waiting")); }, 10000));
        const QString pid = QString::number(far.processId());
        const ToolRun veth = runTool(QStringLiteral("ip"),
            { "link", "add", "up0", "type", "veth", "peer", "name", "far0", "netns", pid });
        ASSERT_EQ(veth.exitCode, 0) << veth.output.toStdString();
        for (const char* address : { "198.51.100.1/24", "10.77.0.1/24" })
            ASSERT_EQ(runTool(QStringLiteral("ip"), { "addr", "add", address, "dev", "up0" }).exitCode, 0);
        ASSERT_EQ(runTool(QStringLiteral("ip"), { "link", "set", "up0", "up" }).exitCode, 0);
        ASSERT_TRUE(waitUntil([this] { return farLog().contains(QStringLiteral("ready")); }, 10000));
        ASSERT_TRUE(waitUntil([] { return tcpReaches(kPublicAddress, 80); }, 5000)) << "no uplink";
    }
    void TearDown() override
    {
        far.kill();
        far.waitForFinished();
    }
    QString farLog()
    {
        m_farLog += QString::fromUtf8(far.readAllStandardOutput());
        return m_farLog;
    }
    // Whatever reached the far side's public address from now on.
    qsizetype publicArrivals() { return farLog().count(QStringLiteral(" ") + kPublicAddress); }
    // The far side's lines are "dns SOURCE DESTINATION NAME ID".
    qsizetype queriesAt(const char* address)
    {
        return farLog().count(QStringLiteral(" %1 blocked.test ").arg(QLatin1String(address)));
    }

    QProcess far;

private:
    QString m_farLog;
};

#define IN_OWN_NAMESPACE()                                                                                   \
    if (!insidePrivateNamespaces(kNamespaceMark, { QStringLiteral("-n") }, 60000))                           \
        return;

} // namespace

TEST_F(NetGuard, TheProgramsHoldLetsNothingOutButTheCoreLoopbackAndPrivateRangesAndItsLiftEndsIt)
{
    IN_OWN_NAMESPACE();
    SystemClock clock;
    const auto runner = makeSystemProcessRunner(clock);
    HelperTrafficGuard guard(clock, *runner, QStringLiteral(TARN_NETGUARD_DIR));
    QElapsedTimer timer;
    timer.start();
    TaskProbe<> hold(guard.hold());
    ASSERT_TRUE(waitUntil([&] { return hold.done(); }, 5000));
    std::cout << "hold: " << timer.elapsed() << " ms until the table is in place" << std::endl;
    ASSERT_TRUE(tablePresent());
    const qsizetype before = publicArrivals();

    // A request and a DNS query every 0.2 s for 2 s: none reaches the far side's internet side,
    // while the core's marked traffic, the private range and loopback go through every time.
    const int local = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof loopback;
    ASSERT_EQ(::bind(local, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(::listen(local, 64), 0);
    ASSERT_EQ(::getsockname(local, reinterpret_cast<sockaddr*>(&loopback), &size), 0);
    int privateReached = 0, markedReached = 0, loopbackReached = 0, publicReached = 0;
    for (int round = 0; round < 10; ++round) {
        publicReached += tcpReaches(kPublicAddress, 80);
        sendQuery(kPublicAddress);
        markedReached += tcpReaches(kPublicAddress, 80, 150, guardcontract::kCoreRoutingMark);
        privateReached += tcpReaches(kPrivateAddress, 80);
        sendQuery(kPrivateAddress);
        loopbackReached += tcpReaches("127.0.0.1", ntohs(loopback.sin_port));
        QThread::msleep(200);
    }
    waitUntil([] { return false; }, 300); // what is on its way arrives
    EXPECT_EQ(publicReached, 0);
    EXPECT_EQ(markedReached, 10);
    EXPECT_EQ(privateReached, 10);
    EXPECT_EQ(loopbackReached, 10);
    ::close(local);
    // 10 marked connections, nothing else.
    EXPECT_EQ(publicArrivals() - before, 10) << farLog().toStdString();
    EXPECT_EQ(queriesAt(kPrivateAddress), 10);
    EXPECT_EQ(queriesAt(kPublicAddress), 0);

    timer.restart();
    guard.lift();
    ASSERT_TRUE(waitUntil([] { return tcpReaches(kPublicAddress, 80, 20); }, 1000));
    std::cout << "lift: " << timer.elapsed() << " ms until the internet is reachable again" << std::endl;
    EXPECT_TRUE(waitUntil([] { return !tablePresent(); }, 1000));
    // The runner lets go of the ended helper's process object through the event loop, which
    // this test runs only in steps.
    waitUntil([] { return false; }, 200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NetGuard, AKilledProgramLeavesNoBlockBehind)
{
    IN_OWN_NAMESPACE();
    // The program's part, as a process of its own: it starts the helper with a pipe for its
    // standard input, as the program does, and is then killed without a word.
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import subprocess, sys, time\n"
                           "helper = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE)\n"
                           "helper.stdin.write(sys.argv[2].encode())\n"
                           "helper.stdin.flush()\n"
                           "time.sleep(600)\n"),
            QStringLiteral(TARN_NETGUARD_DIR "/tarn-netguard"), QString::fromLatin1(linuxGuardSettings()) });
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return program.readAllStandardOutput().contains("held"); }, 5000));
    ASSERT_TRUE(tablePresent());
    EXPECT_FALSE(tcpReaches(kPublicAddress, 80));

    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(waitUntil([] { return tcpReaches(kPublicAddress, 80, 20); }, 1000));
    std::cout << "killed program: " << timer.elapsed() << " ms until the internet is reachable again"
              << std::endl;
    EXPECT_TRUE(waitUntil([] { return !tablePresent(); }, 1000));
    program.waitForFinished();
}

TEST_F(NetGuard, SettingsThatAreNotPlainValuesMakeNoTable)
{
    IN_OWN_NAMESPACE();
    const QByteArray good = "mark 29793\ninterface tarn-tun\n";
    const QByteArray cases[] = {
        "interface tarn-tun\n\n", "mark 0\ninterface tarn-tun\n\n",
        good + "direct 10.0.0.0/8 } accept; add rule inet tarn_guard output accept\n\n",
        good + "direct 10.0.0.0/33\n\n", "mark 29793\ninterface tarn\"tun\n\n", good + "flush ruleset\n\n",
        good, // no closing empty line
    };
    for (const QByteArray& settings : cases) {
        QProcess helper;
        helper.start(QStringLiteral(TARN_NETGUARD_DIR "/tarn-netguard"), QStringList {});
        ASSERT_TRUE(helper.waitForStarted());
        helper.write(settings);
        helper.closeWriteChannel();
        ASSERT_TRUE(helper.waitForFinished(5000));
        EXPECT_EQ(helper.exitCode(), 2) << settings.toStdString();
        EXPECT_FALSE(helper.readAllStandardOutput().contains("held")) << settings.toStdString();
        EXPECT_FALSE(tablePresent());
    }
    EXPECT_TRUE(tcpReaches(kPublicAddress, 80));
}

// The engine on the manual clock, over fakes of the core, the proxy and the adapter and the real
// guard: a connected tunnel whose server dies (the core ends, every start after it fails at once),
// then the revive's whole ladder, ten connects 30 s apart and its give-up, with a request and a
// DNS query every 5 s of it. With the kill switch on nothing reaches the far side's internet
// side and the user's off gives it back within a second; with it off the loop's pauses let
// traffic out as they always did (the engine's own restarts alone are guarded).
TEST_F(NetGuard, WithTheKillSwitchOnNothingLeavesForTheWholeLadderAndTheOffLiftsItWithinASecond)
{
    IN_OWN_NAMESPACE();
    for (const bool killSwitch : { true, false }) {
        SCOPED_TRACE(killSwitch ? "kill switch on" : "kill switch off");
        ManualClock clock;
        SystemClock realClock; // the helper's own start and its limit are real
        const auto runner = makeSystemProcessRunner(realClock);
        PlatformJournal journal;
        FakePlatform fakes(clock, journal);
        DesktopPlatform platform = fakes.take();
        platform.guard
            = std::make_unique<HelperTrafficGuard>(realClock, *runner, QStringLiteral(TARN_NETGUARD_DIR));
        MemoryPreferences preferences;
        killswitch::set(preferences, killSwitch);
        ConnectionValues values;
        QTemporaryDir dataDir;
        const QStringList links { QStringLiteral("vless://one") };
        DesktopVpn vpn(DesktopVpnDeps {
            .clock = clock,
            .preferences = preferences,
            .values = values,
            .config = fixedCoreConfig(),
            .linksToConnect = [&links] { return links; },
            .appSupportDir = [&dataDir] { return dataDir.path(); },
            .platform = std::move(platform),
        });
        const auto advance = [&](std::chrono::milliseconds by) {
            clock.advance(by);
            waitUntil([] { return false; }, 2); // the helper's pipe and its end are real events
        };
        TaskProbe<> on(vpn.connect(links));
        for (int i = 0; i < 50; ++i)
            advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(on.done());
        ASSERT_EQ(values.status.value(), status::kConnected);
        ASSERT_FALSE(tablePresent());

        fakes.cores->onStart = [](FakeChildProcess& core) { core.exit(1); };
        fakes.cores->cores.front()->exit(2);
        ASSERT_TRUE(waitUntil([] { return tablePresent(); }, 3000)) << "the revive holds at the death";
        const qsizetype before = publicArrivals();
        int sent = 0;
        bool gaveUp = false;
        for (int second = 0; second < 420 && !gaveUp; ++second) {
            advance(std::chrono::seconds(1));
            if (second % 5 == 0) {
                tcpReaches(kPublicAddress, 80, 100);
                sendQuery(kPublicAddress);
                ++sent;
            }
            QFile log(dataDir.filePath(QStringLiteral("speed_debug.txt")));
            gaveUp = log.open(QIODevice::ReadOnly) && log.readAll().contains("core=REVIVE=GIVEUP");
        }
        ASSERT_TRUE(gaveUp) << "the ladder ran to its end";
        ASSERT_EQ(values.status.value(), status::kDisconnected);
        waitUntil([] { return false; }, 300); // what is on its way arrives
        const qsizetype arrived = publicArrivals() - before;
        std::cout << (killSwitch ? "kill switch on: " : "kill switch off: ") << arrived << " of " << 2 * sent
                  << " requests and queries reached the internet side during the ladder" << std::endl;
        if (killSwitch) {
            EXPECT_EQ(arrived, 0) << farLog().toStdString();
            EXPECT_TRUE(tablePresent()) << "still held after the give-up";
            EXPECT_TRUE(values.blockedUntilTunnel.value());
        } else {
            EXPECT_GT(arrived, 0) << "the loop's pauses are not the always-on guard's";
            EXPECT_FALSE(tablePresent());
        }

        QElapsedTimer timer;
        timer.start();
        TaskProbe<> off(vpn.disconnect());
        EXPECT_TRUE(waitUntil([] { return tcpReaches(kPublicAddress, 80, 20); }, 1000));
        std::cout << "the user's off: " << timer.elapsed() << " ms until the internet is reachable again"
                  << std::endl;
        EXPECT_TRUE(waitUntil([] { return !tablePresent(); }, 1000));
        for (int i = 0; i < 100 && !off.done(); ++i)
            advance(std::chrono::seconds(1));
        ASSERT_TRUE(off.done());
        vpn.shutDown();
        waitUntil([] { return false; }, 200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
