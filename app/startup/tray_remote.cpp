/*
 * Joins the connection's observable values and the subscription access to the tray icon. A change
 * in a watched value, or in the toggling flag, runs update(), which gathers the facts anew, has
 * trayFace() build the whole face from them and presents it. A change carries no data of its own,
 * so the face depends only on the state at that moment.
 */
#include "startup/tray_remote.h"

#include "model/connection_values.h"
#include "startup/desktop_tray.h"
#include "ui/home_ports.h"
#include "ui/outside_text.h"
#include "ui/server_in_use.h"

#include <utility>

namespace {
template <typename T> std::function<void()> listen(Observable<T>& value, std::function<void()> changed)
{
    const auto id = value.listen([changed = std::move(changed)](const T&) { changed(); });
    // The returned function keeps a reference to the value, so the value must still exist when the
    // destructor calls it.
    return [&value, id] { value.unlisten(id); };
}
} // namespace

TrayRemote::TrayRemote(Parts parts)
    : m_parts(parts)
    , m_unlisten {
        listen(parts.connection.status, [this] { update(); }),
        listen(parts.connection.speed, [this] { update(); }),
        listen(parts.connection.awaitingProbe, [this] { update(); }),
        listen(parts.connection.blockedUntilTunnel, [this] { update(); }),
        listen(parts.connection.latency, [this] { update(); }),
        parts.subscriptions.watch([this] { update(); }),
    }
    , m_notice({
          .subscriptions = parts.subscriptions,
          .preferences = parts.preferences,
          .clock = parts.clock,
          .notify = [this](const QString& title, const QString& text) { return m_parts.tray.notify(title, text); },
      })
{
    update();
}

TrayRemote::~TrayRemote()
{
    for (const auto& unlisten : m_unlisten)
        unlisten();
}

void TrayRemote::setToggling(bool toggling)
{
    if (std::exchange(m_toggling, toggling) != toggling)
        update();
}

TrayFacts TrayRemote::facts() const
{
    const ConnectionValues& connection = m_parts.connection;
    const SubscriptionAccess& subscriptions = m_parts.subscriptions;
    const auto sub = subscriptions.current();
    QString server = subscriptions.selectedLabel();
    if (subscriptions.selected().isEmpty()) {
        // Under the automatic choice the label names no server, so the one in use is worked out
        // from the latencies; when none is found, the label stays.
        if (const auto inUse = serverInUse(connection.latency.value(), sub))
            server = inUse->name;
    }
    return {
        .status = connection.status.value(),
        .checking = connection.awaitingProbe.value(),
        .speed = *connection.speed.value(),
        .server = outsidetext::name(server),
        .canConnect = sub && !sub->balanceOver(),
        .toggling = m_toggling,
        .blocked = connection.blockedUntilTunnel.value(),
    };
}

void TrayRemote::update()
{
    TrayFace face = trayFace(facts());
    if (face.toolTip != m_shownToolTip) {
        const Instant now = m_parts.clock.now();
        // A text shown at 0 s that changes at 0.4 s waits 600 ms; another change at 0.7 s finds
        // the timer set and adds none.
        if (!m_toolTipShownAt || now - *m_toolTipShownAt >= kToolTipSpacing) {
            m_shownToolTip = face.toolTip;
            m_toolTipShownAt = now;
            m_toolTipLater.reset();
        } else if (!m_toolTipLater) {
            // The newest text then, whatever came in between.
            const auto wait
                = std::chrono::ceil<std::chrono::milliseconds>(*m_toolTipShownAt + kToolTipSpacing - now);
            // The timer would repeat, so its first tick drops it; update() then reads the facts
            // afresh.
            m_toolTipLater = m_parts.clock.every(wait, [this] {
                m_toolTipLater.reset();
                update();
            });
        }
    }
    // The icon and the power entry go out now, with the old text while a newer one waits.
    face.toolTip = m_shownToolTip;
    m_parts.tray.present(face);
}
