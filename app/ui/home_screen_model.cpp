/*
 * Computes what the home screen shows anew on each read, from the subscription store, the
 * connection values and the clock, and stores none of the texts. The constructor registers
 * listeners that turn source changes into the notify signals, and the destructor removes them. A
 * subscription change first renews the day timer and the latency request, then signals. In the
 * other direction, the window and picker flags flow out through latencyWanted, which says whether
 * readings are needed.
 */
#include "ui/home_screen_model.h"

#include "core/clock.h"
#include "model/connection_values.h"
#include "subscriptions/subscription_constants.h"
#include "ui/home_texts.h"
#include "ui/latency_marks.h"
#include "ui/outside_text.h"
#include "ui/server_in_use.h"
#include "ui/tarn_format.h"
#include "ui/typography.h"

namespace {
// The title whole, and split into its flag and the name beside it, with the core's last
// latency reading for it.
QVariantMap serverEntry(const QString& value, const QString& title, const QString& subtitle,
    const QString& selected, QVariantMap latency)
{
    const typography::FlaggedName flagged = typography::splitFlag(title);
    // The automatic entry has an empty value, so it is marked as selected exactly when the stored
    // selection is empty.
    latency.insert({ { QStringLiteral("value"), value }, { QStringLiteral("title"), title },
        { QStringLiteral("flag"), flagged.flag }, { QStringLiteral("name"), flagged.rest },
        { QStringLiteral("subtitle"), subtitle }, { QStringLiteral("selected"), value == selected } });
    return latency;
}

// Gives null when there are no readings, the link is empty or the link has no reading. The pointer
// leads into the map behind latencies, so it must not outlive that map.
const ServerLatency* readingOf(const Latencies& latencies, const QString& link)
{
    if (!latencies || link.isEmpty())
        return nullptr;
    const auto found = latencies->byLink.find(link);
    return found == latencies->byLink.end() ? nullptr : &found->second;
}
} // namespace

// The probe and kill switch listeners emit statusChanged too, because the power mode and status
// text are derived from their values as well as from the status.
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
    , m_blockedListener(connection.blockedUntilTunnel.listen([this](bool) { Q_EMIT statusChanged(); }))
    , m_latencyListener(connection.latency.listen([this](const Latencies&) { Q_EMIT serversChanged(); }))
{
    // Covers a subscription that is already stored; later timers are set on a subscription change
    // or when a day turns.
    armDayTurn();
}

HomeScreenModel::~HomeScreenModel()
{
    // Each callback captures this, so all of them have to be removed before the object is gone.
    m_unwatch();
    m_connection.status.unlisten(m_statusListener);
    m_connection.speed.unlisten(m_speedListener);
    m_connection.awaitingProbe.unlisten(m_checkingListener);
    m_connection.blockedUntilTunnel.unlisten(m_blockedListener);
    m_connection.latency.unlisten(m_latencyListener);
    m_connection.latencyWanted.set(false); // nobody looks any more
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
    return typography::bindWords(outsidetext::name(m_subscriptions.selectedLabel()));
}

QVariantList HomeScreenModel::servers() const
{
    const QString selected = m_subscriptions.selected();
    const Latencies& latencies = m_connection.latency.value();
    const bool live = latencies && latencies->live;
    const Instant now = m_clock.now();
    const auto inUse = serverInUse();
    QVariantList entries { serverEntry(QString(), typography::bindWords(subscription::kAutoLabel),
        hometext::kAutoSubtitle, selected,
        latencymark::entry(inUse ? readingOf(latencies, inUse->link) : nullptr, live, now)) };
    if (const auto sub = m_subscriptions.current()) {
        // The value keeps the raw server name, because it is compared with the stored selection;
        // only the title is cleaned for display.
        for (const TarnServer& server : sub->usable())
            entries.append(serverEntry(server.name, typography::bindWords(outsidetext::name(server.name)),
                QString(), selected, latencymark::entry(readingOf(latencies, server.link), live, now)));
    }
    return entries;
}

std::optional<TarnServer> HomeScreenModel::serverInUse() const
{
    return ::serverInUse(m_connection.latency.value(), m_subscriptions.current());
}

QString HomeScreenModel::inUseText() const
{
    // With a server chosen by hand the selection is not empty, and naming the one in use would
    // only repeat the choice.
    if (!m_subscriptions.selected().isEmpty())
        return {};
    const auto inUse = serverInUse();
    return inUse ? hometext::kInUsePrefix + typography::bindWords(outsidetext::name(inUse->name)) : QString();
}

void HomeScreenModel::setWindowShown(bool shown)
{
    // The exchange stores the new flag and yields the old one, so setting the same value again
    // causes no signal.
    if (std::exchange(m_windowShown, shown) == shown)
        return;
    updateLatencyWanted();
    Q_EMIT lookingChanged();
}

void HomeScreenModel::setPickerOpen(bool open)
{
    if (std::exchange(m_pickerOpen, open) == open)
        return;
    updateLatencyWanted();
    Q_EMIT lookingChanged();
}

void HomeScreenModel::updateLatencyWanted()
{
    // A hidden window always gives false. With the window shown, an open picker is enough even
    // when the body is BalanceOver; without the picker only the main body counts.
    m_connection.latencyWanted.set(m_windowShown && (m_pickerOpen || body() == Body::Main));
}

void HomeScreenModel::onSubscriptionChanged()
{
    armDayTurn();
    // The change may have switched the body, for example from Onboarding to Main, and
    // latencyWanted depends on it.
    updateLatencyWanted();
    Q_EMIT subscriptionChanged();
    Q_EMIT serversChanged();
    Q_EMIT balanceChanged();
}

void HomeScreenModel::armDayTurn()
{
    // The old timer goes first, so a subscription that was removed or has no coming turn leaves
    // none running.
    m_dayTurn.reset();
    const auto sub = m_subscriptions.current();
    const Instant now = m_clock.now();
    const auto turn = sub ? sub->daysLeftChangesAt(now) : std::nullopt;
    if (!turn)
        return;
    // One timer at the turn itself, then the next one: no polling while nothing changes. A
    // timer that fires early finds the same number of days and simply sets the next one.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*turn - now);
    // The wait was rounded up to whole milliseconds: 1.2 ms left becomes 2 ms, so rounding never
    // sets the timer short of the turn.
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
    // The test is for presence, not for the number, so zero days left still gives a text.
    const auto days = daysLeft();
    if (!days)
        return {};
    return QStringLiteral("≈\u00A0%1\u00A0%2").arg(*days).arg(tarnformat::dayWord(*days));
}

bool HomeScreenModel::balanceLow() const
{
    const auto days = daysLeft();
    // An unknown expiry is not low, and the limit itself already counts as low.
    return days && *days <= subscription::kLowBalanceDays;
}

QString HomeScreenModel::balanceNote() const
{
    const auto sub = m_subscriptions.current();
    if (!sub)
        return {};
    if (!sub->announce.isEmpty())
        return typography::bindWords(outsidetext::announcement(sub->announce));
    return daysLeft() ? QString() : hometext::kBotHint;
}

QString HomeScreenModel::subscriptionTitle() const
{
    const auto sub = m_subscriptions.current();
    return sub ? outsidetext::name(sub->title) : QString();
}

QString HomeScreenModel::trafficText() const
{
    const auto sub = m_subscriptions.current();
    // A total of zero or less is treated as no allowance, so the line stays empty even if some use
    // was counted.
    if (!sub || !sub->traffic || sub->traffic->total <= 0)
        return {};
    return hometext::kTrafficUsedOf.arg(
        tarnformat::formatVolume(sub->traffic->used()), tarnformat::formatVolume(sub->traffic->total));
}

HomeScreenModel::PowerMode HomeScreenModel::powerMode() const
{
    const QString& status = m_connection.status.value();
    if (status == status::kConnected)
        return PowerMode::On;
    if (status == status::kConnecting)
        return PowerMode::Connecting;
    // Reached only when the status is neither connected nor connecting. While connecting with the
    // network held, the button therefore stays in Connecting although blocked() is true and
    // statusText reports the hold.
    return blocked() ? PowerMode::Blocked : PowerMode::Off;
}

QString HomeScreenModel::powerLabel() const
{
    switch (powerMode()) {
    case PowerMode::On:
    case PowerMode::Blocked:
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
    // Whatever the engine is trying, the user needs to know first that nothing gets out.
    if (blocked())
        return hometext::kStatusBlocked;
    // Blocked cannot occur here, since the check above has already returned for it; it is listed
    // so that the switch names every mode.
    switch (powerMode()) {
    case PowerMode::On:
        return checking() ? hometext::kStatusChecking : hometext::kStatusOn;
    case PowerMode::Connecting:
        return hometext::kStatusConnecting;
    case PowerMode::Off:
    case PowerMode::Blocked:
        break;
    }
    return hometext::kStatusOff;
}

bool HomeScreenModel::blocked() const
{
    // While the tunnel is up nothing is held back, whatever a late value says.
    return m_connection.blockedUntilTunnel.value() && m_connection.status.value() != status::kConnected;
}

bool HomeScreenModel::checking() const
{
    // A probe flag that is set before the tunnel is up has no effect until the status becomes
    // connected.
    return powerMode() == PowerMode::On && m_connection.awaitingProbe.value();
}

QString HomeScreenModel::speedText() const
{
    // The two figures are passed on in their stored order; swapping them would exchange their
    // places in the line.
    const SpeedPair& speed = *m_connection.speed.value();
    return tarnformat::speedLine(speed[0], speed[1]);
}
