/*
 * Converts a loosely typed event map into a statistics record. fromMap looks up each figure, with
 * a shared null standing for a missing key, and readInt or readDateTime turns whatever kind
 * arrived into a number or a time. Unparsable text and unsuitable kinds become 0 or no time, while
 * non-finite doubles and times beyond the limit throw and abandon the whole record.
 */
#include "bridge/vpn_runtime_stats.h"

#include <cmath>
#include <limits>

namespace {

// Has static lifetime, so entry can return a reference to it when a key is absent.
const ChannelValue kNothing;

const ChannelValue& entry(const ChannelValue::Map& map, const char* key)
{
    const ChannelValue* value = findEntry(map, key);
    return value ? *value : kNothing;
}

const ChannelValue& entryOr(const ChannelValue::Map& map, const char* key, const char* fallbackKey)
{
    const ChannelValue* value = findEntry(map, key);
    return value ? *value : entry(map, fallbackKey);
}

qint64 truncated(double value)
{
    // Must come first: a NaN would fail both range comparisons below and reach the cast, which is
    // undefined for it.
    if (!std::isfinite(value))
        throw StatsConversionError("statistics figure is not a finite number");
    // Beyond the 64-bit range the figure saturates rather than wrapping into nonsense.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // The test includes equality because 2^63 is already one more than the largest qint64.
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(value));
}

} // namespace

VpnRuntimeStats VpnRuntimeStats::empty()
{
    return {};
}

qint64 VpnRuntimeStats::readInt(const ChannelValue& value)
{
    if (value.isInt())
        return value.toInt();
    if (value.isDouble())
        return truncated(value.toDouble());
    if (value.isText()) {
        bool ok = false;
        // The text as a whole must be a base-10 integer: "42" gives 42 but "42.5" gives 0, whereas
        // the double 42.5 gives 42.
        const qint64 parsed = value.toText().toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}

std::optional<Instant> VpnRuntimeStats::readDateTime(const ChannelValue& value)
{
    const qint64 ms = readInt(value);
    // Missing, null, unparsable and negative values all end here; fromMap then uses now for
    // updatedAt and leaves connectedAt empty.
    if (ms < 1)
        return std::nullopt;
    // 8,640,000,000,000,000 ms; the limit itself is still accepted.
    constexpr qint64 kLimitMs = 100'000'000LL * 24 * 60 * 60 * 1000;
    if (ms > kLimitMs)
        throw StatsConversionError("statistics time is out of range");
    return Instant(std::chrono::milliseconds(ms));
}

VpnRuntimeStats VpnRuntimeStats::fromMap(const ChannelValue::Map& map, Instant now)
{
    // Read in this order, so that the first unreadable figure is the one reported.
    VpnRuntimeStats stats;
    stats.uploadSpeed = readInt(entry(map, "uploadSpeed"));
    stats.downloadSpeed = readInt(entry(map, "downloadSpeed"));
    stats.totalUploaded = readInt(entryOr(map, "totalUploaded", "uplinkBytes"));
    stats.totalDownloaded = readInt(entryOr(map, "totalDownloaded", "downlinkBytes"));
    stats.activeConnections = readInt(entry(map, "activeConnections"));
    stats.updatedAt = readDateTime(entry(map, "updatedAt")).value_or(now);
    stats.connectedAt = readDateTime(entry(map, "connectedAt"));
    return stats;
}
