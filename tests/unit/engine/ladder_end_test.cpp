#include "desktop_vpn_fixture.h"
#include "engine/stats_poll.h"
#include "engine_fakes.h"

#include <functional>

namespace {

// Answers a probe through the core that runs now: alive only when its configuration put the
// live server first. The verdict is taken when the probe starts, like a real request's.
class NodeProbe final : public LivenessProbe {
public:
    NodeProbe(Clock& clock, std::function<bool()> alive)
        : m_clock(clock)
        , m_alive(std::move(alive))
    {
    }

    QCoro::Task<bool> tunnelAlive() override
    {
        const bool verdict = m_alive();
        co_await m_clock.sleep(std::chrono::seconds(2));
        co_return verdict;
    }

private:
    Clock& m_clock;
    std::function<bool()> m_alive;
};

// The whole engine with its poll and probe on the manual clock, over three servers of which
// the test decides which (if any) passes traffic.
class LadderEndTest : public DesktopVpnTest {
protected:
    LadderEndTest()
    {
        links = { QStringLiteral("vless://one"), QStringLiteral("vless://two"),
            QStringLiteral("vless://three") };
        vpn->setStatsPoll({ [this] { poll.start(); }, [this] { poll.stop(); } });
        proxyServer = QStringLiteral("127.0.0.1:12434"); // the program's own proxy is set
        totals.fallback = TrafficTotals { 1000, 1000 };
        useToggles(true, false);
    }

    // The server the running core's configuration puts first: heal passes move it by one.
    qint64 firstNode() const { return vpn->healCounters().nodeShift % links.size(); }

    bool advanceUntil(const std::function<bool()>& moment, std::chrono::minutes limit)
    {
        for (auto waited = 0ms; waited < limit; waited += 100ms) {
            if (moment())
                return true;
            clock.advance(100ms);
        }
        return moment();
    }

    bool disconnected() const { return values.status.value() == status::kDisconnected; }

    // Every server dead: one full round (two passes per server), then the ladder's end.
    void expectOneRoundThenTheEnd(const std::string& when)
    {
        const int passesBefore = count(debugLines(), QStringLiteral("heal=NEXT_NODE"));
        const qint64 toastsBefore = values.nothingAnswered.value();
        // Seven starts of 90 s each at the most, plus the first dead spell.
        ASSERT_TRUE(advanceUntil([&] { return disconnected(); }, 15min))
            << when << debugLines().join("\n").toStdString();
        const QStringList lines = debugLines();
        EXPECT_EQ(count(lines, QStringLiteral("heal=NEXT_NODE")) - passesBefore, 6) << when;
        EXPECT_EQ(lines.filter(QStringLiteral("heal=GIVEUP")).value(0).toStdString(),
            "heal=GIVEUP проходов без ответа: 6 (ядро погашено, сеть возвращена)")
            << when;
        EXPECT_EQ(values.nothingAnswered.value(), toastsBefore + 1) << when << ": the user is told once";
        EXPECT_EQ(runner.runningChildren(), 0) << when << ": a core is up";
        EXPECT_EQ(lastProxyEnableWrite().toStdString(), "0") << when;
        EXPECT_FALSE(poll.isRunning()) << when;
        EXPECT_FALSE(values.awaitingProbe.value()) << when;
        EXPECT_FALSE(vpn->healCounters().healBypass) << when << ": the next on starts plain";

        // And it stays so: nothing restarts behind the user's back.
        const std::size_t cores = runner.children.size();
        clock.advance(10min);
        EXPECT_TRUE(disconnected()) << when;
        EXPECT_EQ(runner.children.size(), cores) << when << ": a core was started after the end";
        EXPECT_EQ(values.nothingAnswered.value(), toastsBefore + 1) << when;
    }

    std::optional<qint64> liveNode; // none: every server is black-holed
    ScriptedTotals totals { clock };
    NodeProbe probe { clock, [this] { return liveNode && firstNode() == *liveNode; } };
    StatsPoll poll { clock, totals, probe, *vpn, values };
};

} // namespace

TEST_F(LadderEndTest, NoServerAnsweringEndsAfterOneRoundWithTheNetworkRestored)
{
    connectReady();
    EXPECT_TRUE(values.awaitingProbe.value()) << "connected, but nothing has gone through yet";
    expectOneRoundThenTheEnd("first round");

    // Both variants were tried on every server: three plain starts, three with the bypass.
    int withBypass = 0;
    for (const Build& build : builtWith)
        withBypass += build.bypass ? 1 : 0;
    EXPECT_EQ(builtWith.size(), 7u) << "the user's connect and six heal restarts";
    EXPECT_EQ(withBypass, 3);

    // The user's next on gets a whole round again.
    connectReady();
    expectOneRoundThenTheEnd("after the user's next on");
}

TEST_F(LadderEndTest, OneLiveServerAmongDeadOnesStillHealsToItAndALiveProbeStartsTheRoundAfresh)
{
    liveNode = (firstNode() + 2) % links.size(); // two passes away
    connectReady();
    ASSERT_TRUE(advanceUntil([&] { return count(debugLines(), QStringLiteral("health=OK")) > 0; }, 10min))
        << debugLines().join("\n").toStdString();
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_FALSE(values.awaitingProbe.value());
    EXPECT_EQ(count(debugLines(), QStringLiteral("heal=NEXT_NODE")), 2);

    clock.advance(10min);
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_EQ(count(debugLines(), QStringLiteral("heal=GIVEUP")), 0);
    EXPECT_EQ(values.nothingAnswered.value(), 0);
    EXPECT_EQ(lastProxyEnableWrite().toStdString(), "1");

    // The two fruitless passes before the live one do not count against the next dead spell.
    liveNode.reset();
    expectOneRoundThenTheEnd("after a live spell");
}
