/*
 * Checks which reg commands a system proxy switch runs, in what order, and when its callers are
 * released. Each test hands a RegistrySystemProxy the fixture's fake runner, wraps the returned
 * tasks in probes and compares the recorded calls with the expected argument lists. Where tools
 * are slow, the clock is moved by hand, so the tests can look at the queue while a switch is still
 * writing. One switch runs at a time, and a newer request replaces those still waiting.
 */
#include "engine/registry_system_proxy.h"
#include "task_probe.h"
#include "windows_tools_fixture.h"

#include <memory>

namespace {

QStringList regAdd(const QString& name, const QStringList& tail)
{
    return QStringList { QStringLiteral("add"), kSettingsKey, QStringLiteral("/v"), name } + tail;
}

// Each entry is the verb, the value name and the next-to-last argument. An add ends in /f, so that
// argument is its data; a query has just four arguments, so there it is the /v switch.
const QStringList kOnThenOff { QStringLiteral("add ProxyEnable 1"),
    QStringLiteral("add ProxyServer 127.0.0.1:12434"), QStringLiteral("add ProxyOverride <local>"),
    QStringLiteral("query ProxyServer /v"), QStringLiteral("add ProxyEnable 0") };

class RegistrySystemProxyTest : public WindowsToolsTest {
protected:
    // Held by pointer so that a test can destroy it in the middle of a switch while the runner and
    // the clock, which belong to the base fixture, live on.
    std::unique_ptr<RegistrySystemProxy> proxy = std::make_unique<RegistrySystemProxy>(runner);
};

} // namespace

TEST_F(RegistrySystemProxyTest, SwitchingOnWritesThreeValuesInOrder)
{
    TaskProbe<> on(proxy->switchTo(true));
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

TEST_F(RegistrySystemProxyTest, SwitchingOffTouchesOnlyOurOwnProxy)
{
    const QStringList query { QStringLiteral("query"), kSettingsKey, QStringLiteral("/v"),
        QStringLiteral("ProxyServer") };
    const QStringList disable = regAdd(QStringLiteral("ProxyEnable"),
        { QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QStringLiteral("0"),
            QStringLiteral("/f") });
    // The address may stand alone or inside a per-protocol list; both count as ours. A foreign
    // address or a missing value must leave ProxyEnable as it is.
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("127.0.0.1:12434"), true },
        { QStringLiteral("http=127.0.0.1:12434;https=127.0.0.1:12434"), true },
        { QStringLiteral("10.0.0.1:3128"), false }, { QString(), false }, // no value at all
    };
    for (const auto& [server, ours] : cases) {
        SCOPED_TRACE(server.toStdString());
        proxyServer = server;
        // Drops the calls of the previous case, so the comparison below sees one switch.
        runner.calls.clear();
        TaskProbe<> off(proxy->switchTo(false));
        ASSERT_TRUE(off.done());
        // The query comes first in each case, because its answer decides whether the disabling
        // write follows.
        auto expected = std::vector<QStringList> { query };
        if (ours)
            expected.push_back(disable);
        EXPECT_EQ(runner.callsTo(QStringLiteral("reg")), expected);
    }
}

TEST_F(RegistrySystemProxyTest, AMissingToolFailsNothing)
{
    regMissing = true;
    proxyServer = QStringLiteral("127.0.0.1:12434");
    // On and off meet the missing tool at different calls, an add and a query, so both paths are
    // covered.
    for (const bool on : { true, false }) {
        TaskProbe<> switched(proxy->switchTo(on));
        EXPECT_TRUE(switched.done() && !switched.failed()) << on;
    }
    // The queue was handed on after each failure.
    TaskProbe<> settled(proxy->settled());
    EXPECT_TRUE(settled.done());
}

TEST_F(RegistrySystemProxyTest, SlowSwitchesRunInTheOrderAskedSoTheLastRequestWins)
{
    proxyServer = QStringLiteral("127.0.0.1:12434");
    slowTools(300ms); // slow enough that the two requests would interleave
    TaskProbe<> on(proxy->switchTo(true));
    TaskProbe<> off(proxy->switchTo(false));
    // Five calls of 300 ms need 1.5 s, so 3 s is enough for both switches.
    clock.advance(3s);
    ASSERT_TRUE(on.done() && off.done());
    EXPECT_EQ(regOrder(), kOnThenOff);
}

TEST_F(RegistrySystemProxyTest, ABurstRunsOnlyTheRunningSwitchAndTheNewest)
{
    proxyServer = QStringLiteral("127.0.0.1:12434");
    slowTools(300ms);
    std::vector<std::unique_ptr<TaskProbe<>>> switches;
    for (const bool on : { true, false, true, false, true, false })
        switches.push_back(std::make_unique<TaskProbe<>>(proxy->switchTo(on)));
    TaskProbe<> settled(proxy->settled());
    // Switching on takes three writes, 900 ms in all, so at 600 ms it is still running and the
    // other five requests wait behind it.
    clock.advance(600ms);
    EXPECT_FALSE(settled.done()); // the first switch is still writing
    clock.advance(2s);
    ASSERT_TRUE(settled.done());
    // The four requests that were replaced before they ran must complete too, or their callers
    // would wait for good.
    for (const auto& probe : switches)
        EXPECT_TRUE(probe->done());
    EXPECT_EQ(regOrder(), kOnThenOff);
}

TEST_F(RegistrySystemProxyTest, GoingMidSwitchReleasesEveryWaiterAndTouchesNothingMore)
{
    proxyServer = QStringLiteral("127.0.0.1:12434");
    slowTools(300ms);
    TaskProbe<> running(proxy->switchTo(true));
    TaskProbe<> waiting(proxy->switchTo(false));
    TaskProbe<> settled(proxy->settled());
    clock.advance(100ms);
    // At 100 ms the first 300 ms write is still under way. The two checks that follow run before
    // the clock moves, so the waiters must be released by the destruction itself.
    proxy.reset();
    EXPECT_TRUE(waiting.done());
    EXPECT_TRUE(settled.done());
    clock.advance(2s);
    EXPECT_TRUE(running.done());
    // The write under way when the proxy went finishes; nothing follows it.
    EXPECT_EQ(regOrder(), QStringList { QStringLiteral("add ProxyEnable 1") });
}
