#include "ui/tarn_format.h"

#include "ui/home_texts.h"

#include <cmath>

namespace tarnformat {

QString formatBytes(qint64 bytes)
{
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = 1024 * 1024;
    if (bytes < kKilo)
        return QStringLiteral("%1\u00A0%2").arg(bytes).arg(hometext::kBytes);
    if (bytes < kMega) {
        // std::round rounds halves away from zero; QString::number(double) would not.
        const auto kilo = static_cast<qint64>(std::round(double(bytes) / kKilo));
        return QStringLiteral("%1\u00A0%2").arg(kilo).arg(hometext::kKilobytes);
    }
    const auto tenths = static_cast<qint64>(std::round(double(bytes) / kMega * 10.0));
    return QStringLiteral("%1.%2\u00A0%3").arg(tenths / 10).arg(tenths % 10).arg(hometext::kMegabytes);
}

QString formatVolume(qint64 bytes)
{
    constexpr qint64 kGiga = 1024 * 1024 * 1024;
    if (bytes < kGiga)
        return formatBytes(bytes);
    const auto tenths = static_cast<qint64>(std::round(double(bytes) / kGiga * 10.0));
    return QStringLiteral("%1.%2\u00A0%3").arg(tenths / 10).arg(tenths % 10).arg(hometext::kGigabytes);
}

QString speedLine(qint64 download, qint64 upload)
{
    return QStringLiteral("↓ %1%2   ↑ %3%2")
        .arg(formatBytes(download), hometext::kPerSecond, formatBytes(upload));
}

QString dayWord(qint64 days)
{
    // The last digit decides, except in the teens: 21 takes the first form, 22 the second, while
    // 11 and 12 take the third.
    const qint64 lastDigit = days % 10;
    const qint64 lastTwo = days % 100;
    if (lastDigit == 1 && lastTwo != 11)
        return hometext::kDayOne;
    if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14))
        return hometext::kDayFew;
    return hometext::kDayMany;
}

} // namespace tarnformat
