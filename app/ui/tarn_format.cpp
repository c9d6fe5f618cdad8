#include "ui/tarn_format.h"

#include <cmath>

namespace tarnformat {

QString formatBytes(qint64 bytes)
{
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = 1024 * 1024;
    if (bytes < kKilo)
        return QString::number(bytes) + QStringLiteral(" Б");
    if (bytes < kMega) {
        // std::round rounds halves away from zero; QString::number(double) would not.
        const auto kilo = static_cast<qint64>(std::round(double(bytes) / kKilo));
        return QString::number(kilo) + QStringLiteral(" КБ");
    }
    const auto tenths = static_cast<qint64>(std::round(double(bytes) / kMega * 10.0));
    return QStringLiteral("%1.%2 МБ").arg(tenths / 10).arg(tenths % 10);
}

QString speedLine(qint64 download, qint64 upload)
{
    return QStringLiteral("↓ ") + formatBytes(download) + QStringLiteral("/с   ↑ ") + formatBytes(upload)
        + QStringLiteral("/с");
}

QString dayWord(qint64 days)
{
    const qint64 lastDigit = days % 10;
    const qint64 lastTwo = days % 100;
    if (lastDigit == 1 && lastTwo != 11)
        return QStringLiteral("день");
    if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("дня");
    return QStringLiteral("дней");
}

} // namespace tarnformat
