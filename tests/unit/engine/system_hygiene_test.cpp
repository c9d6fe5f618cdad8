/*
 * Checks how the engine cleans up after itself in Windows: the proxy settings it writes through
 * reg and the tunnel adapter it waits for or removes through PowerShell. The tests call the
 * engine, let the fake runner record each command, and move a manual clock to the exact
 * millisecond at which a wait must end. The fixture's address list stands in for the network
 * interfaces, and a counter shows how often it was read. Proxy switches pass through a queue that
 * runs one at a time and keeps just the newest waiting request.
 */
#include "desktop_vpn_fixture.h"

namespace {

// Builds the full argument list of one reg add. The value name always lands at index 3, which the
// order listings below rely on.
QStringList regAdd(const QString& name, const QStringList& tail)
{
    return QStringList { QStringLiteral("add"), kSettingsKey, QStringLiteral("/v"), name } + tail;
}

} // namespace

TEST_F(DesktopVpnTest, SwitchingTheProxyOnWritesThreeValuesInOrder)
{
    // No time passes on the clock here, so the whole switch must complete within the call when the
    // tools answer at once.
    TaskProbe<> on(vpn->setSystemProxy(true));
    ASSERT_TRUE(on.done());
    EXPECT_EQ(runner.callsTo(QStringLiteral("reg")),
        (std::vector<QStringList> {
            regAdd(QStringLiteral("ProxyEnable"),
                { QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
                    QStringLiteral("1"), QStringLiteral("/f") }),
            regAdd(QStringLiteral("ProxyServer"),
                { QStringLiteral("/d"), QStringLiteral("127.0.0.1:12434"), QStringLiteral("/f") }),
            regAdd(QStringLiteral("ProxyOverride"),
                { QStringLiteral("/d"), QStringLiteral("<local>"), QStringLiteral("/f") }),
        }));
}

TEST_F(DesktopVpnTest, SwitchingOffTouchesOnlyOurOwnProxy)
{
    const QStringList query { QStringLiteral("query"), kSettingsKey, QStringLiteral("/v"),
        QStringLiteral("ProxyServer") };
    // Switching off clears the enable flag alone; ProxyServer and ProxyOverride keep their values.
    const QStringList disable = regAdd(QStringLiteral("ProxyEnable"),
        { QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QStringLiteral("0"),
            QStringLiteral("/f") });
    // Ownership is judged by the server value: our address alone or within a per-protocol list is
    // ours, while another address or no value means the settings belong to someone else.
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("127.0.0.1:12434"), true },
        { QStringLiteral("http=127.0.0.1:12434;https=127.0.0.1:12434"), true },
        { QStringLiteral("10.0.0.1:3128"), false }, { QString(), false }, // no value at all
    };
    for (const auto& [server, ours] : cases) {
        SCOPED_TRACE(server.toStdString());
        proxyServer = server;
        // Without this the calls of earlier cases would add up and the exact comparison would
        // fail.
        runner.calls.clear();
        TaskProbe<> off(vpn->setSystemProxy(false));
        ASSERT_TRUE(off.done());
        auto expected = std::vector<QStringList> { query };
        if (ours)
            expected.push_back(disable);
        EXPECT_EQ(runner.callsTo(QStringLiteral("reg")), expected);
    }
}

// proxyWanted reports the last request, not the state of the registry: it turns true and then
// false although no reg command can start.
TEST_F(DesktopVpnTest, ProxyWantedFollowsTheRequestEvenWithoutTheTool)
{
    regMissing = true;
    proxyServer = QStringLiteral("127.0.0.1:12434");
    TaskProbe<> on(vpn->setSystemProxy(true));
    EXPECT_TRUE(on.done() && !on.failed());
    EXPECT_TRUE(vpn->proxyWanted());
    TaskProbe<> off(vpn->setSystemProxy(false));
    EXPECT_TRUE(off.done() && !off.failed());
    EXPECT_FALSE(vpn->proxyWanted());
}

TEST_F(DesktopVpnTest, AdapterRemovalCommandTexts)
{
    for (const bool includeActive : { true, false }) {
        runner.calls.clear();
        TaskProbe<> remove(vpn->removeStaleTunAdapters(includeActive));
        ASSERT_TRUE(remove.done());
        // With active adapters included, the name alone decides, whatever the status. Otherwise
        // any WINTUN device matches as well, but the status test spares those that are working.
        const QString filter = includeActive
            ? QStringLiteral("$_.FriendlyName -match 'tarn-tun'")
            : QStringLiteral(
                "($_.FriendlyName -match 'tarn-tun' -or $_.InstanceId -like 'SWD\\WINTUN\\*') -and "
                "$_.Status -ne 'OK'");
        // The whole command line is compared, so a change to the quoting or spacing of the script
        // shows up here.
        EXPECT_EQ(runner.calls.at(0),
            (ProcessCall { QStringLiteral("powershell"),
                { QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                    QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-Command"),
                    QStringLiteral("Get-PnpDevice -Class Net -ErrorAction SilentlyContinue | Where-Object { ")
                        + filter
                        + QStringLiteral(
                            " } | ForEach-Object { pnputil /remove-device $_.InstanceId }") } }));
    }
}

TEST_F(DesktopVpnTest, AHangingPowerShellReleasesItsCallerAfterTwentyFiveSeconds)
{
    powershell.hang = true;
    TaskProbe<> remove(vpn->removeStaleTunAdapters(true));
    // One millisecond short of the limit the caller must still be waiting, which pins the timeout
    // to exactly 25 s.
    clock.advance(24999ms);
    EXPECT_FALSE(remove.done());
    clock.advance(1ms);
    EXPECT_TRUE(remove.done());
    // The hung call is released after the last check, so it was time alone that freed the caller.
    runner.releaseHung();
}

TEST_F(DesktopVpnTest, TunPresenceIsAnExactAddressMatch)
{
    const std::pair<QStringList, bool> cases[] = {
        { {}, false },
        { { QStringLiteral("192.168.1.7"), QStringLiteral("172.19.0.50") }, false },
        { { QStringLiteral("172.19.0.5") }, true },
        { { QStringLiteral("fe80::1"), QStringLiteral("172.19.0.5") }, true },
    };
    for (const auto& [list, present] : cases) {
        addresses = list;
        EXPECT_EQ(vpn->tunPresent(), present) << list.join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(DesktopVpnTest, WaitTunGoneReturnsAtOnceWhenTheAdapterIsGone)
{
    addresses = { QStringLiteral("172.19.0.50") };
    TaskProbe<> wait(vpn->waitTunGone());
    EXPECT_TRUE(wait.done());
    // One look is enough when the address is absent: no pause and no removal command.
    EXPECT_EQ(interfaceListings, 1);
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(DesktopVpnTest, WaitTunGoneChecksEvery400MsForEightSecondsThenRemovesByForce)
{
    // The address is never taken off the list in this test, so the wait has to run through all its
    // stages and still end.
    addresses = { QStringLiteral("172.19.0.5") };
    const Instant began = clock.now();
    TaskProbe<> wait(vpn->waitTunGone());
    clock.advance(7999ms);
    EXPECT_EQ(interfaceListings, 20); // at 0, 0.4 … 7.6 s
    EXPECT_TRUE(runner.calls.empty());
    clock.advance(1ms);
    // The forced removal starts at 8 s, when the 20 looks spaced 400 ms apart are used up.
    ASSERT_EQ(runner.calls.size(), 1u);
    // The closing brace straight after the name match occurs only in the filter that includes
    // active adapters, so this proves which form was asked for.
    EXPECT_TRUE(
        runner.calls[0].arguments.last().contains(QStringLiteral("{ $_.FriendlyName -match 'tarn-tun' }")));
    // A further 600 ms passes after the removal command, which gives 8 s + 0.6 s = 8.6 s in total.
    clock.advance(599ms);
    EXPECT_FALSE(wait.done());
    clock.advance(1ms);
    EXPECT_TRUE(wait.done());
    EXPECT_EQ(clock.now() - began, 8600ms);
}

TEST_F(DesktopVpnTest, AnAdapterThatGoesAwayMidWaitEndsTheWait)
{
    addresses = { QStringLiteral("172.19.0.5") };
    TaskProbe<> wait(vpn->waitTunGone());
    clock.advance(1000ms);
    addresses.clear();
    // Looks at 0, 400 and 800 ms still found the address. It went at 1000 ms, so the fourth look,
    // at 1200 ms, ends the wait.
    clock.advance(200ms);
    EXPECT_TRUE(wait.done());
    EXPECT_EQ(interfaceListings, 4);
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(DesktopVpnTest, ProxySwitchesRunInTheOrderAskedSoTheLastRequestWins)
{
    proxyServer = QStringLiteral("127.0.0.1:12434");
    // Wraps the fixture's usual answer and changes just its duration, so the query still returns
    // the proxy server set above.
    runner.reply = [this](const ProcessCall& call) {
        FakeReply reply = replyTo(call);
        reply.takes = 300ms; // slow enough that the two requests would interleave
        return reply;
    };
    TaskProbe<> on(vpn->setSystemProxy(true));
    TaskProbe<> off(vpn->setSystemProxy(false));
    // Already false before the first write has finished: the wish changes when the request is
    // made, not when its turn comes.
    EXPECT_FALSE(vpn->proxyWanted());
    clock.advance(3s);
    ASSERT_TRUE(on.done() && off.done());
    QStringList order;
    for (const auto& arguments : runner.callsTo(QStringLiteral("reg")))
        order << arguments[0] + QLatin1Char(' ') + arguments[3] + QLatin1Char(' ')
                + arguments.value(arguments.size() - 2);
    EXPECT_EQ(order,
        (QStringList { QStringLiteral("add ProxyEnable 1"), QStringLiteral("add ProxyServer 127.0.0.1:12434"),
            QStringLiteral("add ProxyOverride <local>"), QStringLiteral("query ProxyServer /v"),
            QStringLiteral("add ProxyEnable 0") }));
}

// Proxy switches that all take a while; each reg call listed as "verb value-name data".
class SlowProxySwitchTest : public DesktopVpnTest {
protected:
    SlowProxySwitchTest()
    {
        // Our own address must be in place, or a switch off would stop after its query and never
        // write ProxyEnable 0.
        proxyServer = QStringLiteral("127.0.0.1:12434");
        runner.reply = [this](const ProcessCall& call) {
            FakeReply reply = replyTo(call);
            reply.takes = 300ms;
            return reply;
        };
    }
    // Index 3 is the value name and the next-to-last argument is the data, as an add ends in /f. A
    // query has four arguments, so its line ends in /v instead.
    QStringList regOrder() const
    {
        QStringList order;
        for (const auto& arguments : runner.callsTo(QStringLiteral("reg")))
            order << arguments[0] + QLatin1Char(' ') + arguments[3] + QLatin1Char(' ')
                    + arguments.value(arguments.size() - 2);
        return order;
    }
};

TEST_F(SlowProxySwitchTest, ABurstOfSwitchesRunsOnlyTheRunningOneAndTheNewest)
{
    // Probes are held by pointer so that each keeps its address while the vector grows.
    std::vector<std::unique_ptr<TaskProbe<>>> switches;
    for (const bool on : { true, false, true, false, true, false })
        switches.push_back(std::make_unique<TaskProbe<>>(vpn->setSystemProxy(on)));
    TaskProbe<> settled(vpn->waitProxySettled());
    // The first switch needs three writes of 300 ms, so it runs until 900 ms. The newest request
    // then adds a query and a write, and all is done at 1.5 s.
    clock.advance(600ms);
    EXPECT_FALSE(settled.done()); // the first switch is still writing
    clock.advance(2s);
    ASSERT_TRUE(settled.done());
    for (const auto& probe : switches)
        EXPECT_TRUE(probe->done());
    EXPECT_EQ(regOrder(),
        (QStringList { QStringLiteral("add ProxyEnable 1"), QStringLiteral("add ProxyServer 127.0.0.1:12434"),
            QStringLiteral("add ProxyOverride <local>"), QStringLiteral("query ProxyServer /v"),
            QStringLiteral("add ProxyEnable 0") }));
    // The last of the six requests was off, and that is the wish that remains.
    EXPECT_FALSE(vpn->proxyWanted());
}

TEST_F(SlowProxySwitchTest, AnEngineGoingMidSwitchReleasesEveryWaiterAndTouchesNothingMore)
{
    TaskProbe<> running(vpn->setSystemProxy(true));
    TaskProbe<> waiting(vpn->setSystemProxy(false));
    TaskProbe<> settled(vpn->waitProxySettled());
    clock.advance(100ms);
    // Destroys the engine during the first write. Both waiters are checked before the clock moves
    // again, so they cannot depend on that write finishing.
    vpn.reset();
    EXPECT_TRUE(waiting.done());
    EXPECT_TRUE(settled.done());
    clock.advance(2s);
    EXPECT_TRUE(running.done());
    // The write under way when the engine went finishes; nothing follows it.
    EXPECT_EQ(regOrder(), QStringList { QStringLiteral("add ProxyEnable 1") });
}
