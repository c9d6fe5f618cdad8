#pragma once

#include "model/connection_values.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The core's byte totals since it started, as its control interface reports them.
struct TrafficTotals {
    qint64 down = 0;
    qint64 up = 0;

    bool isZero() const { return down == 0 && up == 0; }
    bool operator==(const TrafficTotals&) const = default;
};

// Reads "downloadTotal" and "uploadTotal" from an answer of GET /connections. A missing or
// null member counts as 0 and a fraction is cut to its integer part; nothing when the body
// is not a JSON object or a total is of another kind or does not fit in 64 bits.
std::optional<TrafficTotals> parseConnectionsAnswer(const QByteArray& body);

// Bytes per second between two samples one second apart, never negative.
SpeedPair speedBetween(TrafficTotals previous, TrafficTotals current);

// Bytes moved in both directions since an earlier sample (negative when the totals fell).
qint64 bytesMovedSince(TrafficTotals earlier, TrafficTotals now);
