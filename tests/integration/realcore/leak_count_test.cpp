// What leaves a machine outside the tunnel while the program reconnects on its own, counted where
// the ISP would see it: inside network namespaces of its own with an uplink to a far side that
// logs every arrival with its source, the program's engine as Linux ships it (the real core and
// tarn-netguard beside it) takes the tunnel through the uplink to the two servers, while a
// user's programs send a request and a DNS query every 0.2 s the way the system routes them.
#include "program_copy.h"
#include "real_core.h"
#include "reality_testbed.h"
#include "uplink.h"

#include "core/http_client.h"
#include "core/product.h"
#include "engine/control_api_totals.h"
#include "engine/network_interfaces.h"
#include "engine/stats_poll.h"
#include "engine/traffic_guard_contract.h"
#include "engine/tunnel_alive.h"
#include "home_neighbours.h"
#include "live_processes.h"
#include "memory_preferences.h"
#include "private_namespaces.h"
#include "program_environment.h"
#include "scaled_clock.h"
#include "service/vpn_service.h"
#include "startup/shipped_engine.h"
#include "subscriptions/sub_store.h"
#include "task_probe.h"
#include "tcp_reach.h"
#include "ui/home_adapters.h"
#include "ui/home_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <iostream>
#include <optional>

namespace {

const char kNamespaceMark[] = "TARN_LEAK_COUNT_IN_NAMESPACE";
// A name no list of the configuration names: the core asks its remote resolver, through the
// tunnel, and the ISP must never see it asked.
const QString kBlockedName = QStringLiteral("blocked-news.example");
const QString kSubscription = QStringLiteral("http://127.0.0.1:8080/sub");

bool reaches(const QString& address, int port, int limitMs)
{
    return tcpReaches(address.toLatin1().constData(), port, limitMs);
}

// The internet answers from the machine itself: nothing blocks it.
bool targetReachable()
{
    return reaches(Uplink::kTarget, 80, 20);
}

bool guardTablePresent()
{
    return runTool(QStringLiteral("nft"), { "list", "table", "inet", guardcontract::kTableName }).exitCode
        == 0;
}

// Runs the event loop until the condition holds or the real-time limit passes; each
// `sample` runs once per turn, for what must be seen while it lasts.
bool spinUntil(const std::function<bool()>& done, int limitMs, const std::function<void()>& sample = {})
{
    QElapsedTimer spent;
    spent.start();
    while (!done()) {
        if (spent.elapsed() > limitMs)
            return false;
        if (sample)
            sample();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void pause(int ms)
{
    spinUntil([] { return false; }, ms);
}

// What the far side and the user's programs saw over one measurement, each by its round.
struct Count {
    QList<int> leakedRequests; // reached the target from the machine's own address
    QList<int> leakedRequests6;
    QList<int> leakedQueries; // the blocked name asked at the ISP's resolver, by anyone
    qsizetype tunnelledQueries = 0; // the blocked name asked at the tunnel's remote resolver
    qsizetype answered = 0; // requests of the user's that got their answer, either way
    QList<int> keptFailed; // loopback or private connections that failed
    int rounds = 0;
    // The rounds begun while the guard's table was seen, and the one after.
    int heldFrom = 0, heldTo = -1;

    // What the guard could have turned away: loopback or private failures while it held.
    QList<int> keptFailedWhileHeld() const
    {
        QList<int> held = keptFailed;
        held.removeIf([this](int round) { return round < heldFrom || round > heldTo; });
        return held;
    }

    // The same without the rounds given.
    Count excluding(const QList<int>& left) const
    {
        Count c = *this;
        for (QList<int>* rounds : { &c.leakedRequests, &c.leakedRequests6, &c.leakedQueries, &c.keptFailed })
            rounds->removeIf([&](int round) { return left.contains(round); });
        return c;
    }
    QList<int> leakedRounds() const
    {
        QList<int> all = leakedRequests + leakedRequests6 + leakedQueries;
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }
};

std::ostream& operator<<(std::ostream& out, const QList<int>& rounds)
{
    out << rounds.size() << " (rounds";
    for (const int round : rounds)
        out << ' ' << round;
    return out << ')';
}

std::ostream& operator<<(std::ostream& out, const Count& c)
{
    return out << c.rounds << " rounds: requests from the machine's own address " << c.leakedRequests
               << ", IPv6 " << c.leakedRequests6 << ", queries at the ISP's resolver " << c.leakedQueries
               << ", " << c.tunnelledQueries << " queries through the tunnel, " << c.answered
               << " requests answered, loopback or private failures " << c.keptFailed
               << ", the guard held in rounds " << c.heldFrom << " to " << c.heldTo;
}

int roundOf(const QString& path)
{
    return path.startsWith(QStringLiteral("/round/")) ? path.mid(7).toInt() : 0;
}

Count count(const QStringList& arrivals, const QStringList& outcomes, int rounds)
{
    Count c;
    c.rounds = rounds;
    for (const QString& line : arrivals) {
        const QStringList w = line.split(u' ');
        if (w.size() == 4 && w[0] == u"tcp") {
            if (w[1] == Uplink::kOwnAddress && w[2] == Uplink::kTarget)
                c.leakedRequests << roundOf(w[3]);
            if (w[1] == Uplink::kOwnAddress6 && w[2] == Uplink::kTarget6)
                c.leakedRequests6 << roundOf(w[3]);
        } else if (w.size() == 5 && w[0] == u"dns" && w[3] == kBlockedName) {
            if (w[2] == Uplink::kIspResolver)
                c.leakedQueries << w[4].toInt();
            else
                ++c.tunnelledQueries;
        }
    }
    for (const QString& line : outcomes) {
        c.answered += line.contains(u" public ") && line.endsWith(u" ok");
        if (line.contains(u" kept ") && line.endsWith(u" fail"))
            c.keptFailed << line.section(u' ', 0, 0).toInt();
    }
    return c;
}

// The program's engine, service, statistics poll, subscription store and home screen controller
// as the composition root and the window wire them, over the real process runner, on a clock
// run faster by the factor, with the real core (and tarn-netguard unless left out) in its own
// bin folder. The user acts on the controller: the power button, and links handed over by a
// second instance.
struct ShippedProgram {
    ShippedProgram(int clockFactor, const QString& binDir, const QString& dataDir)
        : clock(clockFactor)
    {
        engine = makeShippedDesktopVpn(ShippedEngineInputs {
            .clock = clock,
            .preferences = preferences,
            .values = values,
            .processes = *processes,
            .linksToConnect = [this] { return store.linksToConnect(); },
            .appSupportDir = [dataDir] { return dataDir; },
            .executableDir = binDir,
            .interfaceAddresses = systemInterfaceAddresses,
            .ruleSets = RuleSetFolder(QStringLiteral(TARN_RULESET_DIR)),
        });
        totals = std::make_unique<ControlApiTotals>(http, [this] { return engine->controlSecret(); });
        poll = std::make_unique<StatsPoll>(clock, *totals, probe, *engine, values);
        engine->setStatsPoll({ [this] { poll->start(); }, [this] { poll->stop(); } });
        service = std::make_unique<VpnService>(values, *engine, [this] { return store.linksToConnect(); });
        control = std::make_unique<ServiceVpnControl>(*service);
        home = std::make_unique<HomeController>(
            neighbours.services(subscriptions, *control, values, preferences, clock));
        home->initState();
    }
    ~ShippedProgram()
    {
        home->dispose();
        home.reset();
        engine->shutDown();
    }

    // The subscription at that address imported as its deep link, as a click on one delivers it.
    void importByLink(const QString& url)
    {
        neighbours.links.deliverLink(
            QStringLiteral("%1//import?url=%2")
                .arg(product::kDeepLinkScheme, QString::fromLatin1(QUrl::toPercentEncoding(url))));
    }

    ScaledClock clock;
    MemoryPreferences preferences;
    QtHttpClient http;
    SubStore store { preferences, http, clock };
    ConnectionValues values;
    std::unique_ptr<ProcessRunner> processes = makeSystemProcessRunner(clock);
    std::unique_ptr<DesktopVpn> engine;
    std::unique_ptr<ControlApiTotals> totals;
    TunnelAlive probe { http };
    std::unique_ptr<StatsPoll> poll;
    std::unique_ptr<VpnService> service;
    StoreSubscriptionAccess subscriptions { store };
    std::unique_ptr<ServiceVpnControl> control;
    HomeNeighbours neighbours { clock };
    std::unique_ptr<HomeController> home;
};

class LeakCount : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_REAL_CORE();
        inside = insidePrivateNamespaces(kNamespaceMark, { QStringLiteral("-n"), QStringLiteral("-m") });
        if (!inside)
            return;
        ASSERT_TRUE(QFileInfo(QStringLiteral("/dev/net/tun")).exists()) << "no TUN device in this namespace";
        // The ISP's resolver is the system's, for whatever asks the system (the core's own
        // lookups among them).
        QFile resolv(work.filePath(QStringLiteral("resolv.conf")));
        ASSERT_TRUE(resolv.open(QIODevice::WriteOnly));
        resolv.write(QStringLiteral("nameserver %1\n").arg(Uplink::kIspResolver).toUtf8());
        resolv.close();
        const ToolRun bound
            = runTool(QStringLiteral("mount"), { "--bind", resolv.fileName(), "/etc/resolv.conf" });
        ASSERT_EQ(bound.exitCode, 0) << bound.output.toStdString();

        uplink.start();
        if (HasFatalFailure())
            return;
        testbed.emplace(
            RealityTestbedOptions { .hosts = Uplink::kServerHosts, .launcher = uplink.launcher() });
        testbed->startServers();
        if (HasFatalFailure())
            return;
        subscriptions.setProcessChannelMode(QProcess::MergedChannels);
        subscriptions.start(QStringLiteral("python3"),
            { TARN_TUNNEL_SERVER_SCRIPT, "127.0.0.1", "8080", testbed->linksFile() });
        ASSERT_TRUE(spinUntil([this] { return subscriptions.readAll().contains("listening"); }, 10000));
        bin = QDir(binDir.path()).canonicalPath();
        // The desktop's proxy setting as the fake tools keep it, as tarnctl below gets it.
        const QProcessEnvironment tools
            = fakeToolEnvironment(work, QStringLiteral(TARN_ENGINE_FAKE_TOOLS), bin, {});
        for (const char* name :
            { "PATH", "TARN_FAKE_TOOL_LOG", "TARN_FAKE_GSETTINGS", "XDG_CURRENT_DESKTOP" })
            qputenv(name, tools.value(QString::fromLatin1(name)).toUtf8());
    }
    void TearDown() override
    {
        if (program) {
            TaskProbe<> off(program->service->disconnect());
            spinUntil([&] { return off.done(); }, 15000);
            // A toast's timeout waits on the program's clock, which goes with it.
            spinUntil([&] { return !program->neighbours.toaster.visible(); }, 10000);
            pause(500);
            program.reset();
        }
        subscriptions.kill();
        subscriptions.waitForFinished(5000);
        if (!bin.isEmpty())
            for (const pid_t pid : liveProcessesOf(bin + QStringLiteral("/tarn-core")))
                ::kill(pid, SIGKILL);
    }

    // The shipped engine over the real core, with tarn-netguard beside it or without.
    void startProgram(int clockFactor, bool withGuard)
    {
        copyProgram(bin);
        if (HasFatalFailure())
            return;
        if (!withGuard) {
            ASSERT_TRUE(QFile::remove(bin + QStringLiteral("/tarn-netguard")));
        }
        program = std::make_unique<ShippedProgram>(clockFactor, bin, dataDir.path());
    }
    // The subscription imported and the tunnel up from off by the power button.
    void connectFromOff()
    {
        program->importByLink(kSubscription);
        ASSERT_TRUE(spinUntil([&] { return !program->home->importing(); }, 30000));
        ASSERT_TRUE(program->subscriptions.current()) << program->neighbours.toasts.join(u'\n').toStdString();
        QElapsedTimer spent;
        spent.start();
        program->home->toggle();
        ASSERT_TRUE(spinUntil([&] { return !program->home->busy(); }, 30000));
        ASSERT_EQ(program->values.status.value(), status::kConnected) << coreLog().toStdString();
        std::cout << "connect: " << spent.elapsed() << " ms to CONNECTED" << std::endl;
    }
    // The user's programs have been going for a second through the tunnel.
    void startTraffic()
    {
        traffic = std::make_unique<UserTraffic>(kBlockedName);
        ASSERT_TRUE(spinUntil([&] { return traffic->rounds() >= 5; }, 10000));
        // Half a round on, the disturbance that follows meets no connection of the round halfway.
        pause(100);
    }
    Count finishTraffic()
    {
        traffic->finish();
        return count(uplink.arrivals(), traffic->outcomes(), traffic->rounds());
    }
    QString coreLog() const { return readText(dataDir.filePath(QStringLiteral("singbox.log"))); }
    QString debugLog() const { return readText(dataDir.filePath(QStringLiteral("speed_debug.txt"))); }
    bool connected() const { return program->values.status.value() == status::kConnected; }

    // The program connected from off with the user's programs going through the tunnel.
    void connectWithTraffic(int clockFactor, bool withGuard)
    {
        startProgram(clockFactor, withGuard);
        if (HasFatalFailure())
            return;
        connectFromOff();
        if (HasFatalFailure())
            return;
        startTraffic();
    }
    // The disturbance, and until the program says the tunnel is back whether the guard's table
    // was there meanwhile; then two more seconds of the user's traffic, and the count of it all.
    Count countThrough(const char* what, bool guardExpected, const std::function<void()>& disturb,
        const std::function<bool()>& back)
    {
        QElapsedTimer spent;
        spent.start();
        disturb();
        qint64 guardSeenAt = -1;
        int heldFrom = 0, heldTo = -1;
        EXPECT_TRUE(spinUntil([&] { return back() && connected(); }, 60000,
            [&] {
                if (!guardTablePresent())
                    return;
                if (guardSeenAt < 0) {
                    guardSeenAt = spent.elapsed();
                    heldFrom = traffic->rounds();
                }
                heldTo = traffic->rounds() + 1;
            }))
            << program->values.status.value().toStdString() << debugLog().toStdString();
        std::cout << what << ": " << spent.elapsed()
                  << " ms to CONNECTED again, the guard's table first seen after " << guardSeenAt << " ms"
                  << std::endl;
        EXPECT_EQ(guardSeenAt >= 0, guardExpected);
        EXPECT_TRUE(spinUntil([] { return !guardTablePresent(); }, 1000))
            << "the guard outlived the " << what;
        pause(2000);
        Count c = finishTraffic();
        c.heldFrom = heldFrom;
        c.heldTo = heldTo;
        std::cout << what << (guardExpected ? ", guarded: " : ", no guard: ") << c << std::endl;
        return c;
    }
    // A new subscription imported while connected and the restart the program makes of it (the
    // home screen's import).
    Count countImportRestart(bool withGuard)
    {
        connectWithTraffic(1, withGuard);
        if (HasFatalFailure())
            return {};
        return countThrough(
            "import restart", withGuard, [this] { program->importByLink(kSubscription + "?renewed"); },
            // The import ends with the restart it made.
            [this] { return !program->home->importing(); });
    }

    bool inside = false; // false in the parent, which only takes the verdict of the run inside
    QTemporaryDir work, binDir, dataDir;
    QString bin;
    Uplink uplink;
    std::optional<RealityTestbed> testbed; // on the far side, once there is one
    QProcess subscriptions;
    std::unique_ptr<ShippedProgram> program;
    std::unique_ptr<UserTraffic> traffic;
};

// minAnswered: how many of the user's requests the tunnel must have carried, before and after,
// so that the count is not zero for want of traffic.
void expectNothingLeft(const Count& c, qsizetype minAnswered)
{
    EXPECT_TRUE(c.leakedRequests.isEmpty()) << c;
    EXPECT_TRUE(c.leakedRequests6.isEmpty()) << c;
    EXPECT_TRUE(c.leakedQueries.isEmpty()) << c;
    // Through the core they share the tunnel's fate (a black-holed server slows its direct
    // connections too); the guard must never turn them away.
    EXPECT_TRUE(c.keptFailedWhileHeld().isEmpty()) << c;
    EXPECT_GE(c.answered, minAnswered) << c;
    EXPECT_GE(c.tunnelledQueries, 1) << c;
}

} // namespace

TEST_F(LeakCount, NothingLeavesOutsideTheTunnelDuringAnImportRestart)
{
    if (!inside)
        return;
    const Count c = countImportRestart(true);
    if (HasFatalFailure())
        return;
    expectNothingLeft(c, c.rounds / 2);
}

// The same restart without tarn-netguard beside the core: the measurement sees the gap.
TEST_F(LeakCount, WithoutTheGuardTheSameRestartLeaksRequestsAndQueries)
{
    if (!inside)
        return;
    const Count c = countImportRestart(false);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(c.leakedRequests.isEmpty()) << c;
    EXPECT_FALSE(c.leakedQueries.isEmpty()) << c;
}

TEST_F(LeakCount, NothingLeavesOutsideTheTunnelWhileAHealMovesToTheSecondServer)
{
    if (!inside)
        return;
    connectWithTraffic(5, true);
    if (HasFatalFailure())
        return;
    // The server that carries the traffic: the latency-test group's first node.
    const nlohmann::json config = nlohmann::json::parse(
        readText(dataDir.filePath(QStringLiteral("tarn_singbox.json"))).toStdString());
    const std::string firstTag = config["outbounds"][0]["outbounds"][0];
    QString firstHost;
    for (const auto& outbound : config["outbounds"])
        if (outbound.value("tag", "") == firstTag)
            firstHost = QString::fromStdString(outbound.value("server", ""));
    const int second = firstHost == Uplink::kServerHosts[0] ? 1 : 0;
    const qsizetype carriedBefore
        = readText(testbed->serverLog(second)).count(RealityTestbed::carriesTargetLine());

    const Count c = countThrough(
        "heal", true, [&] { uplink.blackHole(firstHost); },
        [this] { return debugLog().contains(QStringLiteral("heal=DONE")); });
    EXPECT_TRUE(debugLog().contains(QStringLiteral("heal=NEXT_NODE shift=1"))) << debugLog().toStdString();
    // The requests of the black hole's seconds find no server; a second before and two after.
    expectNothingLeft(c, 10);
    EXPECT_GT(readText(testbed->serverLog(second)).count(RealityTestbed::carriesTargetLine()), carriedBefore)
        << "the second server carries nothing";
}

TEST_F(LeakCount, NothingLeavesOutsideTheTunnelWhileACrashedCoreIsRevived)
{
    if (!inside)
        return;
    connectWithTraffic(1, true);
    if (HasFatalFailure())
        return;
    const QList<pid_t> cores = liveProcessesOf(bin + QStringLiteral("/tarn-core"));
    ASSERT_EQ(cores.size(), 1);
    int lastBegun = 0;
    const Count c = countThrough(
        "revive", true,
        [&] {
            lastBegun = traffic->rounds();
            ::kill(cores.first(), SIGKILL);
        },
        [this] { return debugLog().contains(QStringLiteral("core=REVIVE попытка 1")); });
    // Nothing can hold before the program has seen the crash: the round in flight through the
    // core is cut, and one that begins in that moment may go out (the adapter went with the
    // core). The last round seen begun, or one of the two after it; nothing else. A connection
    // caught in that moment may reach the far side without its request line (the guard drops
    // the rest), and so without a round of its own (0): it is the same moment.
    const QList<int> crashRounds { 0, lastBegun, lastBegun + 1, lastBegun + 2 };
    EXPECT_LE(c.leakedRounds().size(), 1) << c;
    expectNothingLeft(c.excluding(crashRounds), c.rounds / 2);
}

TEST_F(LeakCount, TheUsersOffLiftsTheBlockAtOnce)
{
    if (!inside)
        return;
    startProgram(1, true);
    if (HasFatalFailure())
        return;
    connectFromOff();
    if (HasFatalFailure())
        return;
    // Between the old core's end and the new one's tunnel only the guard stands; the power
    // button, pressed while the restart is connecting, is the user's off.
    program->importByLink(kSubscription + "?renewed");
    ASSERT_TRUE(spinUntil(
        [this] {
            return program->values.status.value() == status::kConnecting && guardTablePresent()
                && !reaches(Uplink::kTarget, 80, 100);
        },
        5000));
    QElapsedTimer spent;
    spent.start();
    program->home->toggle();
    ASSERT_TRUE(spinUntil([] { return !guardTablePresent() && targetReachable(); }, 1000))
        << "still blocked " << spent.elapsed() << " ms after the off";
    std::cout << "off: " << spent.elapsed() << " ms until the internet is reachable again" << std::endl;
    EXPECT_TRUE(spinUntil([&] { return !program->home->busy() && !program->home->importing(); }, 10000));
    EXPECT_EQ(program->values.status.value(), status::kDisconnected);
    EXPECT_FALSE(guardTablePresent());
}

// The program as a process of its own (tarnctl connect), killed while its guard holds: the core
// died and the revive holds the block for its delay.
TEST_F(LeakCount, AKilledProgramLeavesNoBlockBehind)
{
    if (!inside)
        return;
    copyProgram(bin);
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QProcessEnvironment environment = fakeToolEnvironment(
        home, QStringLiteral(TARN_ENGINE_FAKE_TOOLS), bin, QFileInfo(QStringLiteral(TARNCTL_PATH)).path());
    environment.remove(QString::fromLatin1(kNamespaceMark));
    QProcess importer;
    importer.setProcessEnvironment(environment);
    importer.start(bin + QStringLiteral("/tarnctl"), { QStringLiteral("import"), kSubscription });
    ASSERT_TRUE(importer.waitForFinished(30000));
    ASSERT_EQ(importer.exitCode(), 0) << importer.readAllStandardError().toStdString();

    QProcess tarnctl;
    tarnctl.setProcessEnvironment(environment);
    tarnctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tarnctl.start(bin + QStringLiteral("/tarnctl"), { QStringLiteral("connect") });
    QString out;
    ASSERT_TRUE(spinUntil(
        [&] {
            out += QString::fromUtf8(tarnctl.readAllStandardOutput());
            return out.split(u'\n').contains(QStringLiteral("CONNECTED"));
        },
        30000))
        << out.toStdString();
    const QList<pid_t> cores = liveProcessesOf(bin + QStringLiteral("/tarn-core"));
    ASSERT_EQ(cores.size(), 1);
    ::kill(cores.first(), SIGKILL);
    ASSERT_TRUE(spinUntil(guardTablePresent, 3000)) << "no guard while the core is revived";
    EXPECT_FALSE(reaches(Uplink::kTarget, 80, 100));

    QElapsedTimer spent;
    spent.start();
    ::kill(pid_t(tarnctl.processId()), SIGKILL);
    ASSERT_TRUE(spinUntil([] { return !guardTablePresent() && targetReachable(); }, 1000))
        << "still blocked " << spent.elapsed() << " ms after the kill";
    std::cout << "killed program: " << spent.elapsed() << " ms until the internet is reachable again"
              << std::endl;
    // The table goes with the helper's socket, a moment before the helper's own end.
    EXPECT_TRUE(spinUntil([&] { return liveProcessesOf(bin + QStringLiteral("/tarn-netguard")).isEmpty(); },
        1000 - int(spent.elapsed())))
        << "the helper outlived the program by " << spent.elapsed() << " ms";
    tarnctl.waitForFinished(5000);
}
