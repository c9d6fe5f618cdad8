#include "desktop_vpn_fixture.h"

#include <optional>

// Before a new core starts, the adapter of the one stopped just now has to be gone: the
// connect looks for its address every 400 ms after the 400 ms settle, for at most 8 s.
class AdapterWaitTest : public DesktopVpnTest {
protected:
    // The connect runs to its end while its probe still waits for it.
    void TearDown() override
    {
        clock.advance(20s);
        EXPECT_TRUE(connect && connect->done());
    }
    std::size_t powershellRuns() const { return runner.callsTo(QStringLiteral("powershell")).size(); }

    std::optional<TaskProbe<>> connect;
};

TEST_F(AdapterWaitTest, AGoneAdapterIsCheckedOnceAndTheCoreStartsAtOnce)
{
    addresses = { QStringLiteral("172.19.0.50") };
    connect.emplace(vpn->connect(links));
    clock.advance(400ms);
    EXPECT_EQ(runner.children.size(), 1u);
    EXPECT_EQ(interfaceListings, 1);
    EXPECT_EQ(powershellRuns(), 0u);
}

TEST_F(AdapterWaitTest, AnAdapterThatStaysIsRemovedByForceAfterEightSeconds)
{
    addresses = { QStringLiteral("172.19.0.5") };
    connect.emplace(vpn->connect(links));
    clock.advance(400ms + 7999ms);
    EXPECT_EQ(interfaceListings, 20); // at 0, 0.4 … 7.6 s
    EXPECT_EQ(powershellRuns(), 0u);
    clock.advance(1ms);
    ASSERT_EQ(powershellRuns(), 1u);
    EXPECT_TRUE(runner.callsTo(QStringLiteral("powershell"))[0].last().contains(
        QStringLiteral("{ $_.FriendlyName -match 'tarn-tun' }")));
    clock.advance(599ms);
    EXPECT_TRUE(runner.children.empty());
    clock.advance(1ms); // 600 ms after the removal, whether or not it worked
    EXPECT_EQ(runner.children.size(), 1u);
}

TEST_F(AdapterWaitTest, AnAdapterThatGoesAwayMidWaitEndsTheWait)
{
    addresses = { QStringLiteral("172.19.0.5") };
    connect.emplace(vpn->connect(links));
    clock.advance(400ms + 1000ms);
    addresses.clear();
    clock.advance(200ms);
    EXPECT_EQ(runner.children.size(), 1u);
    EXPECT_EQ(interfaceListings, 4);
    EXPECT_EQ(powershellRuns(), 0u);
}
