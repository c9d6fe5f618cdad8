#include "startup/low_balance_notice.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/preferences.h"
#include "subscriptions/subscription_constants.h"
#include "ui/home_ports.h"
#include "ui/home_texts.h"
#include "ui/tarn_format.h"

#include <algorithm>

namespace {
using namespace std::chrono_literals;

// A timer's period is an int of milliseconds: a far moment is reached by waking once a day.
constexpr std::chrono::milliseconds kLongestSleep = 24h;

QString noticeText(qint64 days)
{
    if (days <= 0)
        return hometext::kLowBalanceLastDay;
    return hometext::kLowBalanceDaysLeft.arg(
        QStringLiteral("%1\u00A0%2").arg(days).arg(tarnformat::dayWord(days)));
}
} // namespace

LowBalanceNotice::LowBalanceNotice(Parts parts)
    : m_parts(std::move(parts))
    , m_unwatch(m_parts.subscriptions.watch([this] { check(); }))
{
    check();
}

LowBalanceNotice::~LowBalanceNotice()
{
    m_unwatch();
}

void LowBalanceNotice::check()
{
    m_wake.reset();
    const auto sub = m_parts.subscriptions.current();
    const Instant now = m_parts.clock.now();
    // An expired or spent balance has the window's own body; a notice would only repeat it.
    if (!sub || !sub->expire || *sub->expire <= now || sub->balanceOver())
        return;
    const Instant lowFrom = *sub->expire - std::chrono::days(subscription::kLowBalanceDays + 1) + 1us;
    if (now < lowFrom) {
        wakeAt(lowFrom);
        return;
    }
    if (const auto last = lastNotice(); last && now < *last + kSpacing) {
        wakeAt(*last + kSpacing);
        return;
    }
    if (m_parts.notify(hometext::kLowBalanceTitle, noticeText(sub->daysLeft(now).value_or(0)))) {
        m_shownAt = now;
        remember(now);
    }
    wakeAt(now + kSpacing);
}

void LowBalanceNotice::wakeAt(Instant at)
{
    const auto wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(at - m_parts.clock.now()),
        std::chrono::milliseconds(1), kLongestSleep);
    m_wake = m_parts.clock.every(wait, [this] { check(); });
}

std::optional<Instant> LowBalanceNotice::lastNotice() const
{
    if (m_shownAt)
        return m_shownAt;
    std::optional<qint64> ms;
    try {
        ms = m_parts.preferences.integer(kPreferenceKey);
    } catch (const PreferencesError&) {
        qCWarning(lcStartup).noquote()
            << "reading when the low balance was last noticed failed:" << failureText();
    }
    const auto at = ms ? instant::fromMilliseconds(*ms) : std::nullopt;
    // A notice "from the future" is a clock that was wrong then: it must not silence the next.
    if (!at || *at > m_parts.clock.now())
        return std::nullopt;
    return at;
}

void LowBalanceNotice::remember(Instant at)
{
    try {
        m_parts.preferences.setInteger(kPreferenceKey, instant::toMilliseconds(at));
    } catch (const PreferencesError&) {
        // This run still waits its day (it keeps the time itself); only a restart may repeat it.
        qCWarning(lcStartup).noquote() << "keeping when the low balance was noticed failed:" << failureText();
    }
}
