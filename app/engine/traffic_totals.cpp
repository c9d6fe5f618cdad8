/*
 * Reads the two byte totals from a JSON answer and computes differences between samples. Counters
 * that jump or fall back do not overflow, because each subtraction and the final addition stop at
 * the limits of qint64.
 */
#include "engine/traffic_totals.h"

#include "core/json.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

std::optional<qint64> readTotal(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end() || member->is_null())
        return 0;
    // is_number_integer also holds for unsigned numbers, which go to the next branch for their
    // range check.
    if (member->is_number_integer() && !member->is_number_unsigned())
        return member->get<qint64>();
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > std::uint64_t(kMax))
            return std::nullopt;
        return qint64(value);
    }
    if (member->is_number_float()) {
        // 12.9 becomes 12. The range test is written as a negation so that NaN, which fails every
        // comparison, is refused too.
        const double cut = std::trunc(member->get<double>());
        // 2^63 is the first double outside the range; anything below -2^63 is too.
        if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0))
            return std::nullopt;
        return qint64(cut);
    }
    return std::nullopt;
}

// The totals come from another program: their differences saturate instead of overflowing.
qint64 saturatingSub(qint64 a, qint64 b)
{
    // The limit is moved by b instead of computing a - b, so the test itself cannot overflow.
    if (b > 0 && a < kMin + b)
        return kMin;
    if (b < 0 && a > kMax + b)
        return kMax;
    return a - b;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    if (b > 0 && a > kMax - b)
        return kMax;
    if (b < 0 && a < kMin - b)
        return kMin;
    return a + b;
}

} // namespace

std::optional<TrafficTotals> parseConnectionsAnswer(const QByteArray& body)
{
    const QByteArray utf8 = text::decodeUtf8Lenient(body).toUtf8();
    const auto parsed = json::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto down = readTotal(*parsed, "downloadTotal");
    const auto up = readTotal(*parsed, "uploadTotal");
    // One unusable total discards the whole sample.
    if (!down || !up)
        return std::nullopt;
    return TrafficTotals { *down, *up };
}

SpeedPair speedBetween(TrafficTotals previous, TrafficTotals current)
{
    // A total that fell, say from 5000 to 100, gives -4900 and is shown as 0.
    return { std::max<qint64>(0, saturatingSub(current.down, previous.down)),
        std::max<qint64>(0, saturatingSub(current.up, previous.up)) };
}

qint64 bytesMovedSince(TrafficTotals earlier, TrafficTotals now)
{
    return saturatingAdd(saturatingSub(now.down, earlier.down), saturatingSub(now.up, earlier.up));
}
