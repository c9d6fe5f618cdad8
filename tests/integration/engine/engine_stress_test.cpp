#include "real_engine.h"

#include "core/http_client.h"
#include "engine/control_api_totals.h"
#include "engine/stats_poll.h"

#include <cstdlib>
#include <iostream>
#include <random>

namespace {

using Operations = std::vector<std::unique_ptr<TaskProbe<>>>;

// The steps both stress runs take: a connect (rolls 0 and 1), a disconnect (2), a core killed
// (3). False for any other roll, which the caller may give a meaning of its own.
bool takeUsualStep(
    unsigned roll, std::mt19937& random, DesktopVpn& vpn, const QList<pid_t>& cores, Operations& operations)
{
    switch (roll) {
    case 0:
    case 1:
        operations.push_back(std::make_unique<TaskProbe<>>(vpn.connect({ QStringLiteral("vless://node") })));
        return true;
    case 2:
        operations.push_back(std::make_unique<TaskProbe<>>(vpn.disconnect()));
        return true;
    case 3:
        if (!cores.isEmpty())
            ::kill(cores[int(random() % cores.size())], SIGKILL);
        return true;
    default:
        return false;
    }
}

} // namespace

// Random interleavings of connects, disconnects and core deaths against real fake cores.
// Whatever happened, a final disconnect must leave the machine as it was: status
// "DISCONNECTED", no core alive, the system proxy off.
TEST_F(RealEngineTest, TwoHundredRandomInterleavingsEndClean)
{
    std::mt19937 random(20261217);
    // The value a machine without a proxy holds; a switch-on that a later switch-off made
    // pointless never reaches the registry, so the run may end without writing it again.
    setRegistry(R"({"ProxyEnable":["REG_DWORD","0"]})");
    Operations operations;
    int connected = 0;
    const auto counting
        = values.status.listen([&](const QString& s) { connected += s == status::kConnected; });
    for (int step = 0; step < 200; ++step) {
        takeUsualStep(random() % 5, random, *vpn, scopedCores(), operations);
        run(std::chrono::milliseconds(100 * (random() % 60)), 1ms);
    }
    TaskProbe<> last(vpn->disconnect());
    runUntilDone(last);
    run(60s, 1ms); // revives and reconnect loops notice the disconnect and end
    // Proxy switches queue up behind each other; the disconnect's "off" is the last one.
    runUntil([&] { return registryValue(QStringLiteral("ProxyEnable")) == QLatin1String("0"); }, 30s);
    for (const auto& operation : operations)
        EXPECT_TRUE(operation->done());
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_TRUE(scopedCores().isEmpty());
    EXPECT_EQ(registryValue(QStringLiteral("ProxyEnable")), QStringLiteral("0"));
    EXPECT_TRUE(reconnectLoopFree());
    EXPECT_GT(connected, 0); // the run did reach working tunnels (and switched the proxy on)
    values.status.unlisten(counting); // the fixture's own last disconnect comes after this frame
}

namespace {

// The liveness probe as the heal ladder sees it: the tunnel passes traffic while a core of
// this test runs and does not black-hole. Each probe takes a random time on the engine's
// clock, decided from the run's seed, and judges the tunnel at its start, as a real probe
// whose request left before the core died would.
class CoreProbe final : public LivenessProbe {
public:
    CoreProbe(Clock& clock, std::mt19937& random, std::function<bool()> passesTraffic)
        : m_clock(clock)
        , m_random(random)
        , m_passesTraffic(std::move(passesTraffic))
    {
    }
    QCoro::Task<bool> tunnelAlive() override
    {
        const bool alive = m_passesTraffic();
        const auto takes = std::chrono::milliseconds(m_random() % 4000);
        ++inFlight;
        co_await m_clock.sleep(takes);
        --inFlight;
        co_return alive;
    }
    int inFlight = 0;

private:
    Clock& m_clock;
    std::mt19937& m_random;
    std::function<bool()> m_passesTraffic;
};

// The real control-port requests, counted while they wait for an answer.
class CountedTotals final : public TotalsSource {
public:
    explicit CountedTotals(TotalsSource& real)
        : m_real(real)
    {
    }
    QCoro::Task<std::optional<TrafficTotals>> readTotals() override
    {
        ++inFlight;
        const std::optional<TrafficTotals> totals = co_await m_real.readTotals();
        --inFlight;
        co_return totals;
    }
    int inFlight = 0;

private:
    TotalsSource& m_real;
};

} // namespace

// The same storm with the statistics poll (real requests to the core's control port), the
// probe, the heal ladder and revives running, against cores that die or black-hole at random
// and tools that answer slowly. Whatever happened, the user's last action decides.
TEST_F(RealEngineTest, WithTheHealLadderRunningTheUsersLastActionDecides)
{
    const char* given = std::getenv("TARN_STRESS_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device {}();
    std::cout << "seed " << seed << " (TARN_STRESS_SEED repeats the run)" << std::endl;
    RecordProperty("seed", int(seed));
    std::mt19937 random(seed);
    setRegistry(R"({"ProxyEnable":["REG_DWORD","0"]})");
    const QString latencyFile = work.filePath(QStringLiteral("latency"));
    qputenv("TARN_FAKE_TOOL_LATENCY", latencyFile.toUtf8());
    bool blackhole = false;
    QtHttpClient http;
    ControlApiTotals controlPort(http, [this] { return vpn->controlSecret(); });
    CountedTotals totals(controlPort);
    CoreProbe probe(clock, random, [&] { return !blackhole && !scopedCores().isEmpty(); });
    StatsPoll poll(clock, totals, probe, *vpn, values);
    vpn->setStatsPoll({ [&] { poll.start(); }, [&] { poll.stop(); } });
    // However the test ends, nothing of the poll may be waiting when it goes: its ticks wait
    // for probes on the manual clock and for answers from the control port.
    std::vector<QString> afterLast; // statuses published after the last action
    Observable<QString>::ListenerId afterLastListener = 0;
    struct PollGoesLast {
        std::function<void()> drain;
        ~PollGoesLast() { drain(); }
    } pollGoesLast { [&] {
        values.status.unlisten(afterLastListener);
        vpn->setStatsPoll({});
        poll.stop();
        runUntil([&] { return totals.inFlight == 0 && probe.inFlight == 0; });
    } };

    Operations operations;
    for (int step = 0; step < 120; ++step) {
        const unsigned roll = random() % 8;
        // Rolls 4 and 5 turn the server into a black hole and back, and change the tools' latency.
        if (!takeUsualStep(roll, random, *vpn, scopedCores(), operations)) {
            if (roll == 4) {
                blackhole = !blackhole;
                setModes(blackhole ? "blackhole\n" : "");
            } else if (roll == 5) {
                QFile latency(latencyFile);
                latency.open(QIODevice::WriteOnly | QIODevice::Truncate);
                latency.write(QStringLiteral("reg %1\ntaskkill %2\npowershell %3\n")
                                  .arg(random() % 300)
                                  .arg(random() % 100)
                                  .arg(random() % 500)
                                  .toUtf8());
            }
        }
        run(std::chrono::milliseconds(100 * (random() % 120)), 1ms);
    }

    // The last word: off, or on with a healthy server, then two minutes for whatever was
    // still running to notice. It comes while a probe is out when one can be: the verdict
    // that answers after it is the one that must change nothing.
    runUntil([&] { return probe.inFlight > 0; }, 10s);
    const bool lastOn = random() % 2 == 0;
    blackhole = false;
    setModes("");
    QFile::remove(latencyFile);
    afterLastListener = values.status.listen([&](const QString& s) { afterLast.push_back(s); });
    TaskProbe<> last(lastOn ? vpn->connect({ QStringLiteral("vless://node") }) : vpn->disconnect());
    runUntilDone(last);
    run(120s, 1ms);
    TaskProbe<> settled(vpn->waitProxySettled());
    runUntilDone(settled);
    qunsetenv("TARN_FAKE_TOOL_LATENCY");

    SCOPED_TRACE(testing::Message() << "seed " << seed << ", last action " << (lastOn ? "on" : "off"));
    if (lastOn) {
        EXPECT_EQ(values.status.value().toStdString(), "CONNECTED");
        EXPECT_EQ(scopedCores().size(), 1);
        EXPECT_EQ(registryValue(QStringLiteral("ProxyEnable")).toStdString(), "1");
        EXPECT_TRUE(poll.isRunning());
    } else {
        EXPECT_EQ(values.status.value().toStdString(), "DISCONNECTED");
        for (const QString& s : afterLast)
            EXPECT_EQ(s.toStdString(), "DISCONNECTED") << "something switched the VPN back on";
        EXPECT_TRUE(scopedCores().isEmpty());
        EXPECT_EQ(registryValue(QStringLiteral("ProxyEnable")).toStdString(), "0");
        EXPECT_FALSE(poll.isRunning());
        EXPECT_FALSE(poll.healRunning());
        EXPECT_TRUE(reconnectLoopFree());
    }
}
