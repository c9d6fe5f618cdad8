/*
 * Checks how tunnel adapters are removed through PowerShell and how their presence is read from
 * the machine's addresses. The fixture supplies the address list through a callback that can also
 * throw, and the scripted PowerShell can answer, hang or fail to start. In none of these cases may
 * a failure reach the caller: removal ends normally and presence reads as false, with a warning
 * when a tool or the listing fails.
 */
#include "captured_warnings.h"
#include "engine/pnp_tunnel_adapters.h"
#include "task_probe.h"
#include "windows_tools_fixture.h"

#include <stdexcept>

namespace {

class PnpTunnelAdaptersTest : public WindowsToolsTest {
protected:
    QStringList addresses;
    bool listingFails = false;
    // The callback reads the members at each call, so a test can change the addresses or make the
    // listing fail after the adapters object exists.
    PnpTunnelAdapters adapters { runner, [this] {
                                    if (listingFails)
                                        throw std::runtime_error("no interfaces");
                                    return addresses;
                                } };
};

} // namespace

TEST_F(PnpTunnelAdaptersTest, RemovalCommandTexts)
{
    for (const bool includeActive : { true, false }) {
        // Keeps `at(0)` pointing at this round's command.
        runner.calls.clear();
        TaskProbe<> remove(adapters.removeStale(includeActive));
        ASSERT_TRUE(remove.done());
        // With `includeActive` the name alone decides, whatever the device's status. Without it
        // any Wintun device matches too, but only if its status is not OK, so a working adapter,
        // ours or another program's, is left alone. `-match` looks for the text anywhere, so a
        // name such as "tarn-tun 2" is found as well.
        const QString filter = includeActive
            ? QStringLiteral("$_.FriendlyName -match 'tarn-tun'")
            : QStringLiteral(
                "($_.FriendlyName -match 'tarn-tun' -or $_.InstanceId -like 'SWD\\WINTUN\\*') -and "
                "$_.Status -ne 'OK'");
        EXPECT_EQ(runner.calls.at(0),
            (ProcessCall { QStringLiteral("powershell"),
                { QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                    QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-Command"),
                    QStringLiteral("Get-PnpDevice -Class Net -ErrorAction SilentlyContinue | Where-Object { ")
                        + filter
                        + QStringLiteral(" } | ForEach-Object { pnputil /remove-device $_.InstanceId }") },
                25s, OnTimeout::LeaveRunning }));
    }
}

// Pins the limit to the millisecond: still waiting at 24999 ms, released at 25000 ms and without
// an error.
TEST_F(PnpTunnelAdaptersTest, AHangingPowerShellReleasesItsCallerAfterTwentyFiveSeconds)
{
    powershell.hang = true;
    TaskProbe<> remove(adapters.removeStale(true));
    clock.advance(24999ms);
    EXPECT_FALSE(remove.done());
    clock.advance(1ms);
    EXPECT_TRUE(remove.done() && !remove.failed());
    // Released, not killed: the removal may still be under way.
    EXPECT_TRUE(runner.killedAtLimit.empty());
    ASSERT_EQ(runner.leftRunning().size(), 1u);
    EXPECT_EQ(runner.leftRunning()[0].program, QStringLiteral("powershell"));
    runner.releaseHung();
}

TEST_F(PnpTunnelAdaptersTest, AMissingPowerShellFailsNothingAndSaysSo)
{
    powershell.failToStart = true;
    const CapturedWarnings warnings;
    // The caller sees a normal end; only the log tells that nothing was removed.
    TaskProbe<> remove(adapters.removeStale(false));
    EXPECT_TRUE(remove.done() && !remove.failed());
    EXPECT_TRUE(warnings.in(QStringLiteral("tarn.engine"))
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("removing stale adapters failed")));
}

TEST_F(PnpTunnelAdaptersTest, PresenceIsAnExactAddressMatch)
{
    const std::pair<QStringList, bool> cases[] = {
        { {}, false },
        { { QStringLiteral("192.168.1.7"), QStringLiteral("172.19.0.50") }, false },
        { { QStringLiteral("172.19.0.5") }, true },
        { { QStringLiteral("fe80::1"), QStringLiteral("172.19.0.5") }, true },
    };
    for (const auto& [list, present] : cases) {
        addresses = list;
        EXPECT_EQ(adapters.present(), present) << list.join(QLatin1Char(',')).toStdString();
    }
    // The tunnel's address is in the list, so the false below can come only from the failed
    // listing, which counts as no adapter.
    addresses = { QStringLiteral("172.19.0.5") };
    listingFails = true;
    const CapturedWarnings warnings;
    EXPECT_FALSE(adapters.present());
    EXPECT_TRUE(warnings.in(QStringLiteral("tarn.engine"))
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("listing the network interfaces failed")));
}
