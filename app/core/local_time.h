#pragma once

#include "core/clock.h"

#include <QString>

// The local time in ISO 8601 extended form without a zone: date, "T", time with
// milliseconds, and three more digits when the microseconds within the millisecond are not
// zero ("2026-12-17T21:04:05.123" or "2026-12-17T21:04:05.123456").
QString localIsoTime(Instant t);
