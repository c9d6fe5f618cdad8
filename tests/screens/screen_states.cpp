/*
 * Builds the list of named screen states as pairs of actions over the fakes behind the real home
 * screen. Entering a state first calls reset(), which brings the fakes to a known base, then sets
 * what is special to that state or drives the controller as a user would. Leaving closes a sheet
 * or finishes delayed work that reset() does not touch. The actions hold a pointer to this object
 * and run long after the constructor, so they must not outlive it.
 */
#include "screen_states.h"

#include "core/channel_registry.h"

using namespace std::chrono_literals;

namespace {
// The order counts: the states and latencies() pick servers by index, 0 to 3, so the list needs at
// least four entries and a reordering moves the readings to other names.
const QStringList kServers {
    QStringLiteral("🇳🇱 Нидерланды — Амстердам"),
    QStringLiteral("🇩🇪 Германия — Франкфурт"),
    QStringLiteral("🇫🇮 Финляндия — Хельсинки"),
    QStringLiteral("🇹🇷 Турция — Стамбул"),
};
} // namespace

ScreenStates::ScreenStates()
    : m_ui(HomeUiPorts { m_subscriptions, m_vpn, m_desktop, m_connection, m_preferences, m_links, m_channels,
        m_clock, m_supportLogs, m_signIn })
{
    m_subscriptions.delay = 1h; // long enough to be photographed in the middle
    m_vpn.delay = 1h;
    m_signIn.isRegistered = true; // the menus show the sign-in switch on

    // Copies its arguments, because the returned action runs after the constructor's locals are
    // gone. The subscription is made on entering, not here, so its expiry counts from the clock's
    // time at that moment, however far earlier states moved it: 24 * 3 + 5 is 77 hours, three
    // whole days with five hours to spare.
    const auto plain = [this](std::optional<qint64> hours, QString announce, QString status) {
        return [this, hours, announce, status] { reset(subscription(hours, announce), status); };
    };
    // Enough for states that open no sheet and start no delayed work: the next reset() overwrites
    // what they set.
    const auto nothing = [] {};
    m_states = {
        { QStringLiteral("01-onboarding"), [this] { reset(std::nullopt, status::kDisconnected); }, nothing },
        { QStringLiteral("02-onboarding-importing"),
            [this] {
                reset(std::nullopt, status::kDisconnected);
                // The one-hour delay holds this result back, so the picture catches the import
                // under way. On leaving, settle() moves the clock three hours, past that delay.
                m_subscriptions.importResult = subscription(24 * 17 + 5);
                m_desktop.clipboard = QStringLiteral("https://sub.tarn.example/u/Zq81xV");
                m_ui.controller().pasteFromClipboard();
            },
            [this] { settle(); } },
        { QStringLiteral("03-main-disconnected"), plain(24 * 17 + 5, {}, status::kDisconnected), nothing },
        { QStringLiteral("04-main-connecting"), plain(24 * 17 + 5, {}, status::kConnecting), nothing },
        { QStringLiteral("05-main-connected-speed"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kConnected);
                // Has to follow reset(), which zeroes the speed. The figures are 2.8 times 2^20,
                // rounded down, and 184 times 1024.
                m_connection.speed.set(makeSpeed(2'936'012, 188'416));
            },
            nothing },
        { QStringLiteral("06-balance-low-3-days"), plain(24 * 3 + 5, {}, status::kConnected), nothing },
        { QStringLiteral("07-balance-4-days"), plain(24 * 4 + 5, {}, status::kDisconnected), nothing },
        { QStringLiteral("08-no-expiry"), plain(std::nullopt, {}, status::kDisconnected), nothing },
        { QStringLiteral("09-announcement"),
            plain(24 * 12 + 5, QStringLiteral("Скидка 20% на год до конца недели — подробности в боте"),
                status::kDisconnected),
            nothing },
        { QStringLiteral("10-balance-over"),
            [this] {
                TarnSubscription over = subscription(std::nullopt);
                // Replaces the usual four servers with a single entry whose name carries the
                // message; the expiry stays unset.
                over.servers = { { QStringLiteral("vless://x@0.0.0.0:1#stub"),
                    QStringLiteral("⛔ Баланс закончился") } };
                reset(over, status::kDisconnected);
            },
            nothing },
        { QStringLiteral("11-server-picker"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kConnected);
                // Chosen after reset(), which clears the selection, and before the picker opens.
                m_subscriptions.setSelected(kServers[1]);
                m_ui.controller().pickServer();
            },
            [this] { m_ui.sheets().dismiss(); } },
        { QStringLiteral("12-menu-with-subscription"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kDisconnected);
                m_ui.controller().openMenu();
            },
            [this] { m_ui.sheets().dismiss(); } },
        { QStringLiteral("13-menu-without-subscription"),
            [this] {
                reset(std::nullopt, status::kDisconnected);
                m_ui.controller().openMenu();
            },
            [this] { m_ui.sheets().dismiss(); } },
        { QStringLiteral("14-toast"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kDisconnected);
                // Written straight to the field, so that toggle() finds no subscription and the
                // toast comes up. The subscription is then put back through its setter, and the
                // picture shows the toast over the ordinary main screen.
                m_subscriptions.sub = std::nullopt; // powering on with nothing to connect to
                m_ui.controller().toggle();
                m_subscriptions.setSubscription(subscription(24 * 17 + 5));
            },
            [this] { settle(); } },
        { QStringLiteral("15-outside-text"),
            [this] {
                // Names and an announcement as a careless or hostile server could send them:
                // shown as the characters they are, the long one cut on the card.
                TarnSubscription odd = subscription(24 * 9 + 5,
                    QStringLiteral("<b>Скидка</b> &lt;x&gt; <img src=\"http://127.0.0.1:9/p.png\">"));
                const QString longName = QStringLiteral("🇳🇱 ") + QString(120, QLatin1Char('W'));
                odd.servers
                    = { { QStringLiteral("vless://u@h:443#a"), QStringLiteral("<b>NL</b> Амстердам") },
                          { QStringLiteral("vless://u@h:443#b"), QStringLiteral("שרת ראשי — خادم") },
                          { QStringLiteral("vless://u@h:443#c"), longName } };
                reset(odd, status::kDisconnected);
                m_subscriptions.setSelected(longName);
                m_ui.controller().pickServer();
            },
            [this] { m_ui.sheets().dismiss(); } },
        { QStringLiteral("16-main-checking"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kDisconnected);
                // Set before the status, so the screen does not pass through a plain connected
                // state on its way to checking.
                m_connection.awaitingProbe.set(true);
                m_connection.status.set(status::kConnected);
            },
            nothing },
        { QStringLiteral("17-main-connected-in-use"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kConnected);
                m_connection.latency.set(latencies(true, 0min));
                m_connection.speed.set(makeSpeed(1'288'490, 96'256));
            },
            nothing },
        { QStringLiteral("18-server-picker-latency"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kConnected);
                m_connection.latency.set(latencies(true, 0min));
                m_ui.controller().pickServer();
            },
            [this] { m_ui.sheets().dismiss(); } },
        { QStringLiteral("19-server-picker-old-latency"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kDisconnected);
                // Readings taken 42 minutes before the clock's now and marked as not live, with
                // the connection off.
                m_connection.latency.set(latencies(false, 42min));
                m_ui.controller().pickServer();
            },
            [this] { m_ui.sheets().dismiss(); } },
        { QStringLiteral("20-balance-traffic"),
            [this] {
                TarnSubscription sub = subscription(24 * 17 + 5);
                sub.title = QStringLiteral("Семейный");
                // Divided by 2^30, the three figures are about 1.2, about 11.2 and exactly 100.
                sub.traffic = TrafficQuota { 1'288'490'188, 12'025'908'428, 107'374'182'400 };
                reset(sub, status::kDisconnected);
            },
            nothing },
        // The ladder gave up with the kill switch on: nothing leaves until the user's off.
        { QStringLiteral("21-main-blocked"),
            [this] {
                reset(subscription(24 * 17 + 5), status::kDisconnected);
                m_connection.blockedUntilTunnel.set(true);
            },
            nothing },
    };
}

// The core's readings of the four servers: fast, slow, dead, fair; the second in use.
Latencies ScreenStates::latencies(bool live, std::chrono::minutes age) const
{
    const auto link = [](const QString& name) { return QStringLiteral("vless://id@host:443#") + name; };
    auto snapshot = std::make_shared<LatencySnapshot>();
    snapshot->live = live;
    snapshot->inUseLink = link(kServers[0]);
    // Measured on the fake clock, so the age is exact: 0min puts the readings at now, 42min puts
    // them 42 minutes back.
    const Instant readAt = m_clock.now() - age;
    snapshot->byLink[link(kServers[0])] = { 48, readAt };
    snapshot->byLink[link(kServers[1])] = { 612, readAt };
    // An entry without a value: the server has a reading time but no figure, which differs from
    // having no entry at all.
    snapshot->byLink[link(kServers[2])] = { std::nullopt, readAt };
    snapshot->byLink[link(kServers[3])] = { 233, readAt };
    return snapshot;
}

ScreenStates::~ScreenStates()
{
    // Lets delayed work finish while the fakes and the screen still exist; the members are
    // destroyed after this body.
    settle();
}

void ScreenStates::settle()
{
    m_ui.toaster().dismiss();
    // Three hours is well past the one-hour delays set in the constructor, so work that a state
    // left waiting comes due here.
    m_clock.advance(std::chrono::hours(3));
}

// Brings the fakes back to a base that does not depend on the state before. The old selection goes
// before the new subscription arrives, and the status comes last, once speed, probe, block and
// latency are cleared, so leftovers do not show under the new status. Open sheets and the clock
// are left alone; those belong to a state's leave action.
void ScreenStates::reset(std::optional<TarnSubscription> sub, const QString& status)
{
    m_ui.toaster().dismiss();
    m_subscriptions.setSelected(QString());
    m_subscriptions.setSubscription(std::move(sub));
    m_connection.speed.set(zeroSpeed());
    m_connection.awaitingProbe.set(false);
    m_connection.blockedUntilTunnel.set(false);
    m_connection.latency.set(nullptr);
    m_connection.status.set(status);
}

TarnSubscription ScreenStates::subscription(std::optional<qint64> hoursLeft, const QString& announce) const
{
    TarnSubscription sub = makeSubscription(kServers, m_clock.now() - 5min);
    // Tests for presence, not for zero: 0 hours sets an expiry of right now, while nullopt sets
    // none.
    if (hoursLeft)
        sub.expire = m_clock.now() + std::chrono::hours(*hoursLeft);
    sub.announce = announce;
    return sub;
}
