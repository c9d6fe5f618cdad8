/*
 * Formats an instant as local time, adding microsecond digits only when needed.
 */
#include "core/local_time.h"

#include <QDateTime>

QString localIsoTime(Instant t)
{
    const auto sinceEpoch = t.time_since_epoch().count();
    // Rounds down, as plain division rounds towards zero: -1 gives millis -1 and micros 999, never
    // a negative remainder.
    const qint64 millis = sinceEpoch >= 0 ? sinceEpoch / 1000 : (sinceEpoch - 999) / 1000;
    const qint64 micros = sinceEpoch - millis * 1000;
    QString text = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime)
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}
