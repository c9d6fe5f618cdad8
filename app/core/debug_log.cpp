/*
 * Appends each message as one timestamped line, opening and closing the file within the call, so
 * no handle stays open between writes.
 */
#include "core/debug_log.h"

#include "core/local_time.h"
#include "core/log_file.h"

#include <QFile>

QString DebugLog::path() const
{
    return m_directory + QLatin1Char('/') + QLatin1String(kFileName);
}

void DebugLog::write(const QString& message) noexcept
{
    if (m_directory.isEmpty())
        return;
    try {
        const QString file = path();
        // Done before the file is opened, so this call holds no handle on it meanwhile.
        log_file::cutBack(file);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        out.write(
            (localIsoTime(m_clock.now()) + QStringLiteral("  ") + message + QLatin1Char('\n')).toUtf8());
    } catch (...) {
        // The log must never disturb the engine.
    }
}
