/*
 * Runs the service between the connection values and the engine on faked tools and a manual clock.
 * Each test starts a task, moves the clock as far as the tools need, and then reads the result
 * from the values, the runner's calls or the recorded builds. The links come through a callback,
 * so emptying them after the service is built still takes effect.
 */
#include "desktop_vpn_fixture.h"
#include "service/vpn_service.h"

class VpnServiceTest : public DesktopVpnTest {
protected:
    VpnService service { values, *vpn, [this] { return links; } };
};

TEST_F(VpnServiceTest, ConnectWithNoServersFailsAndChangesNothing)
{
    links.clear();
    TaskProbe<> connect(service.connect());
    ASSERT_TRUE(connect.failed());
    try {
        std::rethrow_exception(connect.error());
    } catch (const NoServersError& error) {
        EXPECT_STREQ(error.what(), "no servers in subscription");
    }
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(service.serviceSource().isEmpty());
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(VpnServiceTest, ConnectHandsTheStoresLinksToTheEngine)
{
    TaskProbe<> connect(service.connect());
    // Read before the clock moves, so the source must be set before the connect first waits.
    EXPECT_EQ(service.serviceSource(), QStringLiteral("tarn"));
    clock.advance(5s);
    EXPECT_TRUE(connect.done());
    EXPECT_EQ(builtWith.at(0).links, links);
    EXPECT_EQ(service.status().value(), status::kConnected);
}

TEST_F(VpnServiceTest, DisconnectZeroesTheSpeedFirstEvenWhenAlreadyDisconnected)
{
    // Starts non-zero so that the zero seen first cannot be the starting value.
    values.speed.set(makeSpeed(10, 20));
    std::vector<std::pair<QString, Speed>> seen; // the status at each speed change
    values.speed.listen([&](const Speed& s) { seen.emplace_back(values.status.value(), s); });
    TaskProbe<> disconnect(service.disconnect());
    clock.advance(1s);
    ASSERT_TRUE(disconnect.done());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().second, zeroSpeed());
    EXPECT_FALSE(runner.callsTo(QStringLiteral("taskkill")).empty()); // the engine still stops stray cores
    EXPECT_EQ(values.status.value(), status::kDisconnected);
}
