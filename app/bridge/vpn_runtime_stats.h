#pragma once

#include "core/channel_value.h"
#include "core/clock.h"

#include <optional>
#include <stdexcept>

// A statistics event that cannot be read (a non-finite figure, a time out of range).
class StatsConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One statistics event of the native core plug-in.
struct VpnRuntimeStats {
    qint64 totalUploaded = 0;
    qint64 totalDownloaded = 0;
    qint64 uploadSpeed = 0;
    qint64 downloadSpeed = 0;
    qint64 activeConnections = 0;
    Instant updatedAt {};
    std::optional<Instant> connectedAt;

    // Every figure 0, updated at the Unix epoch, never connected.
    static VpnRuntimeStats empty();

    // Reads an event map; now stands in for a missing update time. Totals fall back to
    // "uplinkBytes"/"downlinkBytes" only when their own key is absent (a null still counts as
    // present). Throws StatsConversionError.
    static VpnRuntimeStats fromMap(const ChannelValue::Map& map, Instant now);

    // An integer as is; a double truncated toward zero (non-finite throws); a decimal text or
    // 0 when it does not parse; anything else 0.
    static qint64 readInt(const ChannelValue& value);
    // Milliseconds since the epoch; below 1 is no time; beyond 100,000,000 days throws.
    static std::optional<Instant> readDateTime(const ChannelValue& value);

    bool operator==(const VpnRuntimeStats&) const = default;
};
