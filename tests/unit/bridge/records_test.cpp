/*
 * Pins down how the bridge turns loosely typed channel values into its own types and back into
 * maps and texts. Tables of inputs cover the state, integer and version readers, and a failing row
 * prints its input. The tests are independent of each other and share just a fixed "now", which
 * the statistics tests pass in where a time of update may be missing.
 */
#include "bridge/core_semver.h"
#include "bridge/singbox_runtime_options.h"
#include "bridge/vpn_connection_state.h"
#include "bridge/vpn_runtime_stats.h"
#include "bridge/zazevir_vpn_exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {
// The extra 456 microseconds are not a whole millisecond, so a fallback time rounded to
// milliseconds would not compare equal.
const Instant kNow = Instant(1'700'000'000s) + 123456us;
}

TEST(VpnConnectionState, WireTextsMatchExactlyAndAnythingElseIsDisconnected)
{
    using S = VpnConnectionState;
    // Another letter case, a leading space, an empty text, null, a number and a list all give
    // disconnected, not error.
    const std::pair<ChannelValue, S> cases[] = {
        { "disconnected", S::disconnected },
        { "preparing", S::preparing },
        { "connecting", S::connecting },
        { "connected", S::connected },
        { "disconnecting", S::disconnecting },
        { "error", S::error },
        { "Connected", S::disconnected },
        { " connected", S::disconnected },
        { "", S::disconnected },
        { ChannelValue(), S::disconnected },
        { 3, S::disconnected },
        { ChannelValue::List { "connected" }, S::disconnected },
    };
    for (const auto& [wire, state] : cases)
        EXPECT_EQ(vpnConnectionStateFromWire(wire), state) << wire.toString().toStdString();
    EXPECT_EQ(toString(S::connected), "VpnConnectionState.connected");
    EXPECT_EQ(toString(S::disconnecting), "VpnConnectionState.disconnecting");
}

TEST(SingboxRuntimeOptions, DefaultsMapInFieldOrderWithNullsIncluded)
{
    // The whole map is compared, so leaving out an unset option instead of sending null fails, and
    // so does a changed default.
    const ChannelValue expected = ChannelValue::Map {
        { "workingDirectory", nullptr },
        { "binaryPath", nullptr },
        { "autoExtractAndroidBinaryFromAssets", false },
        { "androidBinaryAssetByAbi", ChannelValue::Map {} },
        { "androidFallbackBinaryAssetPath", nullptr },
        { "logLevel", "info" },
        { "tunInterfaceName", "sb-tun" },
        { "tunInet4Address", "172.19.0.1/30" },
        { "statsEmitIntervalMs", 1500 },
        { "enableVerboseLogs", false },
    };
    EXPECT_EQ(ChannelValue(SingboxRuntimeOptions {}.toMap()), expected);
}

TEST(VpnRuntimeStats, ReadIntTakesNumbersAndDecimalTextsAndNothingElse)
{
    // Fractions are cut toward zero: 2048.9 gives 2048 and -2.7 gives -2, not -3. A text must be a
    // whole decimal number, so "20.48" gives 0 rather than 20, and true is not read as 1. Finite
    // numbers beyond the 64-bit range stop at its ends.
    const std::pair<ChannelValue, qint64> cases[] = {
        { 2048, 2048 },
        { 2048.9, 2048 },
        { -2.7, -2 },
        { "2048", 2048 },
        { "-17", -17 },
        { "20.48", 0 },
        { "0x10", 0 },
        { "abc", 0 },
        { "", 0 },
        { true, 0 },
        { ChannelValue(), 0 },
        { ChannelValue::List { 5 }, 0 },
        { 1e300, std::numeric_limits<qint64>::max() },
        { -1e300, std::numeric_limits<qint64>::min() },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(VpnRuntimeStats::readInt(value), expected) << value.toString().toStdString();
    // Unlike the huge finite numbers above, these have no nearest integer to settle for and must
    // throw.
    for (const double bad : { std::nan(""), double(INFINITY), -double(INFINITY) })
        EXPECT_THROW(VpnRuntimeStats::readInt(bad), StatsConversionError);
}

TEST(VpnRuntimeStats, ReadDateTimeIgnoresZeroAndRejectsTheFarFuture)
{
    // The limit itself is still accepted and one millisecond more throws. In microseconds it is
    // 8.64e18, which fits below the signed 64-bit maximum of about 9.22e18.
    constexpr qint64 kLimitMs = 8'640'000'000'000'000;
    EXPECT_EQ(VpnRuntimeStats::readDateTime(0), std::nullopt);
    EXPECT_EQ(VpnRuntimeStats::readDateTime(-5), std::nullopt);
    EXPECT_EQ(VpnRuntimeStats::readDateTime(ChannelValue()), std::nullopt);
    EXPECT_EQ(VpnRuntimeStats::readDateTime("1700000000000"), Instant(1'700'000'000s));
    EXPECT_EQ(VpnRuntimeStats::readDateTime(kLimitMs), Instant(std::chrono::milliseconds(kLimitMs)));
    EXPECT_THROW(VpnRuntimeStats::readDateTime(kLimitMs + 1), StatsConversionError);
}

TEST(VpnRuntimeStats, FromMapReadsFiguresWithTotalFallbacksByKeyPresence)
{
    // The key totalUploaded is absent, so uplinkBytes supplies 7. The key totalDownloaded is
    // present with null, which reads as 0, and the 9 under downlinkBytes is ignored.
    const auto stats = VpnRuntimeStats::fromMap(
        { { "uploadSpeed", "2048" }, { "downloadSpeed", 2048.9 }, { "uplinkBytes", 7 },
            { "totalDownloaded", nullptr }, // present: the fallback is not read
            { "downlinkBytes", 9 }, { "activeConnections", 3 }, { "updatedAt", 1'700'000'001'000 },
            { "connectedAt", "1700000000000" } },
        kNow);
    EXPECT_EQ(stats.uploadSpeed, 2048);
    EXPECT_EQ(stats.downloadSpeed, 2048);
    EXPECT_EQ(stats.totalUploaded, 7);
    EXPECT_EQ(stats.totalDownloaded, 0);
    EXPECT_EQ(stats.activeConnections, 3);
    EXPECT_EQ(stats.updatedAt, Instant(1'700'000'001s));
    EXPECT_EQ(stats.connectedAt, Instant(1'700'000'000s));

    // With both keys present the total wins, giving 1; the two are neither added nor compared.
    const auto both = VpnRuntimeStats::fromMap({ { "totalUploaded", 1 }, { "uplinkBytes", 2 } }, kNow);
    EXPECT_EQ(both.totalUploaded, 1);
}

TEST(VpnRuntimeStats, AnEmptyMapIsAllZeroUpdatedNow)
{
    VpnRuntimeStats expected;
    expected.updatedAt = kNow;
    EXPECT_EQ(VpnRuntimeStats::fromMap({}, kNow), expected);
    // A zero updatedAt counts as no time at all, so it falls back to the given now just as a
    // missing key does.
    EXPECT_EQ(VpnRuntimeStats::fromMap({ { "updatedAt", 0 } }, kNow), expected);
    // No time is passed to empty(), so it holds a default Instant, unlike fromMap() on an empty
    // map.
    EXPECT_EQ(VpnRuntimeStats::empty().updatedAt, Instant {});
    EXPECT_EQ(VpnRuntimeStats::empty().connectedAt, std::nullopt);
}

TEST(ZazevirVpnException, KeepsThePlatformErrorAndNamesAMissingMessage)
{
    const auto bare = ZazevirVpnException::fromPlatformError(PlatformError("E_INIT"));
    // A platform error without a message gets this fixed text, while its missing details are
    // printed as null.
    EXPECT_EQ(bare.message(), "Platform call failed");
    EXPECT_EQ(
        bare.toString(), "ZazevirVpnException(code: E_INIT, message: Platform call failed, details: null)");

    const auto full = ZazevirVpnException::fromPlatformError(
        PlatformError("E", QStringLiteral("нет ядра"), ChannelValue::Map { { "abi", "arm64" } }));
    EXPECT_EQ(full.toString(), "ZazevirVpnException(code: E, message: нет ядра, details: {abi: arm64})");
    // The Cyrillic message makes this check fail if what() does not carry the text as UTF-8.
    EXPECT_EQ(QString::fromStdString(full.what()), full.toString());
}

TEST(CoreSemver, FindsTheFirstVersionAnywhereInTheText)
{
    // The first match wins, so 1.12.3 is taken and go1.23 ignored. A missing third part becomes 0
    // and a fourth is dropped, but a lone "7" is not a version. The twenty nines exceed even an
    // unsigned 64-bit integer, and the result is nothing rather than a wrapped number.
    const std::pair<std::optional<QString>, std::optional<CoreSemver>> cases[] = {
        { "sing-box version 1.12.3 (go1.23)", CoreSemver { 1, 12, 3 } },
        { "  v1.12 beta ", CoreSemver { 1, 12, 0 } },
        { "1.2.3.4", CoreSemver { 1, 2, 3 } },
        { "99999999999999999999.1", std::nullopt },
        { "no digits here", std::nullopt },
        { "7", std::nullopt },
        { "   ", std::nullopt },
        { "", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(tryParseCoreSemver(text), version) << text.value_or("<nothing>").toStdString();
}
