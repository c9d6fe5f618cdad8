#pragma once

#include <QString>

// How the screen writes numbers: byte rates and the Russian word for "days".
namespace tarnformat {

// Bytes per second as "1023 Б", "2 КБ" or "1.5 МБ": rounded half away from zero, with a
// point as the decimal separator whatever the system locale says.
QString formatBytes(qint64 bytes);

// A volume as formatBytes writes it, and from 1 GiB on as "12.4 ГБ".
QString formatVolume(qint64 bytes);

// "↓ <down>/с   ↑ <up>/с".
QString speedLine(qint64 download, qint64 upload);

// The noun that follows a number of days: "день", "дня" or "дней".
QString dayWord(qint64 days);

} // namespace tarnformat
