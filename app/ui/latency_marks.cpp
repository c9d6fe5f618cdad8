/*
 * Turns a server's latest latency reading into the values the picker shows. entry() chooses the
 * text, takes the mark from levelOf() and the age from ageText(). It returns the same four keys
 * with or without a reading, so the QML side can rely on them.
 */
#include "ui/latency_marks.h"

#include "ui/home_texts.h"

namespace latencymark {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kFastUpToMs = 150;
constexpr qint64 kFairUpToMs = 400;
constexpr auto kFreshFor = 5min;

// Each limit belongs to the better mark: 150 is Fast, 151 and 400 are Fair, 401 is Slow.
Level levelOf(qint64 ms)
{
    if (ms <= kFastUpToMs)
        return Fast;
    return ms <= kFairUpToMs ? Fair : Slow;
}

QString ageText(Instant readAt, Instant now)
{
    const auto age = now - readAt;
    if (age <= kFreshFor)
        return {};
    // Units are cut, not rounded: 119 minutes shows as 1 hour, and 47 hours as 1 day.
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(age).count();
    if (minutes < 60)
        return hometext::kAgeMinutes.arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return hometext::kAgeHours.arg(hours);
    return hometext::kAgeDays.arg(hours / 24);
}

} // namespace

QVariantMap entry(const ServerLatency* reading, bool live, Instant now)
{
    if (!reading)
        return { { QStringLiteral("latency"), QString() }, { QStringLiteral("latencyLevel"), int(None) },
            { QStringLiteral("latencyAge"), QString() }, { QStringLiteral("latencyOld"), false } };
    const bool answered = reading->delayMs.has_value();
    return {
        { QStringLiteral("latency"),
            answered ? hometext::kMilliseconds.arg(*reading->delayMs) : hometext::kNoAnswer },
        { QStringLiteral("latencyLevel"), int(answered ? levelOf(*reading->delayMs) : None) },
        { QStringLiteral("latencyAge"), ageText(reading->readAt, now) },
        { QStringLiteral("latencyOld"), !live },
    };
}

} // namespace latencymark
