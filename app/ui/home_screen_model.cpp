#include "ui/home_screen_model.h"

#include "core/clock.h"
#include "model/connection_values.h"
#include "subscriptions/subscription_constants.h"
#include "ui/home_texts.h"
#include "ui/outside_text.h"
#include "ui/tarn_format.h"

namespace {
constexpr qint64 kLowBalanceDays = 3;

QVariantMap serverEntry(
    const QString& value, const QString& title, const QString& subtitle, const QString& selected)
{
    return { { QStringLiteral("value"), value }, { QStringLiteral("title"), title },
        { QStringLiteral("subtitle"), subtitle }, { QStringLiteral("selected"), value == selected } };
}
} // namespace

HomeScreenModel::HomeScreenModel(
    SubscriptionAccess& subscriptions, ConnectionValues& connection, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_subscriptions(subscriptions)
    , m_connection(connection)
    , m_clock(clock)
    , m_unwatch(subscriptions.watch([this] { onSubscriptionChanged(); }))
    , m_statusListener(connection.status.listen([this](const QString&) { Q_EMIT statusChanged(); }))
    , m_speedListener(connection.speed.listen([this](const Speed&) { Q_EMIT speedChanged(); }))
    , m_checkingListener(connection.awaitingProbe.listen([this](bool) { Q_EMIT statusChanged(); }))
{
    armDayTurn();
}

HomeScreenModel::~HomeScreenModel()
{
    m_unwatch();
    m_connection.status.unlisten(m_statusListener);
    m_connection.speed.unlisten(m_speedListener);
    m_connection.awaitingProbe.unlisten(m_checkingListener);
}

HomeScreenModel::Body HomeScreenModel::body() const
{
    const auto sub = m_subscriptions.current();
    if (!sub)
        return Body::Onboarding;
    return sub->balanceOver() ? Body::BalanceOver : Body::Main;
}

QString HomeScreenModel::selectedLabel() const
{
    return outsidetext::name(m_subscriptions.selectedLabel());
}

QVariantList HomeScreenModel::servers() const
{
    const QString selected = m_subscriptions.selected();
    QVariantList entries { serverEntry(
        QString(), subscription::kAutoLabel, hometext::kAutoSubtitle, selected) };
    if (const auto sub = m_subscriptions.current()) {
        for (const TarnServer& server : sub->usable())
            entries.append(serverEntry(server.name, outsidetext::name(server.name), QString(), selected));
    }
    return entries;
}

void HomeScreenModel::onSubscriptionChanged()
{
    armDayTurn();
    Q_EMIT subscriptionChanged();
    Q_EMIT balanceChanged();
}

void HomeScreenModel::armDayTurn()
{
    m_dayTurn.reset();
    const auto sub = m_subscriptions.current();
    const Instant now = m_clock.now();
    const auto turn = sub ? sub->daysLeftChangesAt(now) : std::nullopt;
    if (!turn)
        return;
    // One timer at the turn itself, then the next one: no polling while nothing changes. A
    // timer that fires early finds the same number of days and simply sets the next one.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*turn - now);
    m_dayTurn = m_clock.every(wait, [this] {
        armDayTurn();
        Q_EMIT balanceChanged();
    });
}

std::optional<qint64> HomeScreenModel::daysLeft() const
{
    const auto sub = m_subscriptions.current();
    return sub ? sub->daysLeft(m_clock.now()) : std::nullopt;
}

QString HomeScreenModel::pillText() const
{
    const auto days = daysLeft();
    if (!days)
        return {};
    return QStringLiteral("≈ %1 %2").arg(*days).arg(tarnformat::dayWord(*days));
}

bool HomeScreenModel::balanceLow() const
{
    const auto days = daysLeft();
    return days && *days <= kLowBalanceDays;
}

QString HomeScreenModel::balanceNote() const
{
    const auto sub = m_subscriptions.current();
    if (!sub)
        return {};
    if (!sub->announce.isEmpty())
        return outsidetext::announcement(sub->announce);
    return daysLeft() ? QString() : hometext::kBotHint;
}

HomeScreenModel::PowerMode HomeScreenModel::powerMode() const
{
    const QString& status = m_connection.status.value();
    if (status == status::kConnected)
        return PowerMode::On;
    if (status == status::kConnecting)
        return PowerMode::Connecting;
    return PowerMode::Off;
}

QString HomeScreenModel::powerLabel() const
{
    switch (powerMode()) {
    case PowerMode::On:
        return hometext::kPowerOn;
    case PowerMode::Connecting:
        return hometext::kPowerConnecting;
    case PowerMode::Off:
        break;
    }
    return hometext::kPowerOff;
}

QString HomeScreenModel::statusText() const
{
    switch (powerMode()) {
    case PowerMode::On:
        return m_connection.awaitingProbe.value() ? hometext::kStatusChecking : hometext::kStatusOn;
    case PowerMode::Connecting:
        return hometext::kStatusConnecting;
    case PowerMode::Off:
        break;
    }
    return hometext::kStatusOff;
}

QString HomeScreenModel::speedText() const
{
    const SpeedPair& speed = *m_connection.speed.value();
    return tarnformat::speedLine(speed[0], speed[1]);
}
