#include "captured_warnings.h"
#include "home_fixture.h"

#include "model/last_intent.h"
#include "ui/home_texts.h"

using namespace std::chrono_literals;

namespace {

class LastIntent : public HomeFixture {
public:
    using HomeFixture::advance;
    using HomeFixture::connection;
    using HomeFixture::sheets;
    using HomeFixture::subscriptions;
    using HomeFixture::vpn;
    // The controller of the run under way.
    HomeController* running = nullptr;
};

// What the user does in one run of the program before it ends. The run ends by the tray's quit
// (settleAtQuit, then the tunnel goes down), or by a sign-out that leaves the preferences as
// they are.
struct RunCase {
    const char* what;
    std::function<void(LastIntent&)> act;
    bool quits = true;
    // The next start connects by itself.
    bool nextStartConnects;
};

void pressPower(LastIntent& t)
{
    t.running->toggle();
    t.advance(200);
}

void failToConnect(LastIntent& t)
{
    t.vpn.connectEndsOff = true;
    pressPower(t);
}

// On, then the subscription deleted from the menu; the store offers a new one afterwards, so
// that only the cleared intent can keep the next start off.
void deleteWhileOn(LastIntent& t)
{
    pressPower(t);
    t.sheets.answer = menukey::kDelete;
    t.running->openMenu();
    t.advance(300);
    t.subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
}

// The last intent across two runs: the first as the user leaves it, the second a plain start
// over the same preferences (at sign-in or by hand), which connects after its start-up exactly
// as a press of the power button would, or stays off.
TEST_F(LastIntent, ANextStartConnectsOnlyAfterTheUsersOnThatHeld)
{
    const RunCase runs[] = {
        { "nothing ever pressed", [](LastIntent&) {}, true, false },
        { "on, then quit while connected", [](LastIntent& t) { pressPower(t); }, true, true },
        { "on, then signed out while connected", [](LastIntent& t) { pressPower(t); }, false, true },
        { "on, then off",
            [](LastIntent& t) {
                pressPower(t);
                pressPower(t);
            },
            true, false },
        { "on, then off, then signed out",
            [](LastIntent& t) {
                pressPower(t);
                pressPower(t);
            },
            false, false },
        { "on, the connect failed",
            [](LastIntent& t) {
                t.vpn.failConnect = true;
                pressPower(t);
            },
            true, false },
        { "on, the core never came up", failToConnect, true, false },
        { "on, then the tunnel went down and the user quit while off",
            [](LastIntent& t) {
                pressPower(t);
                t.connection.status.set(status::kDisconnected);
            },
            true, false },
        { "on, then the tunnel went down and the user signed out",
            [](LastIntent& t) {
                pressPower(t);
                t.connection.status.set(status::kDisconnected);
            },
            false, true },
        { "on with no servers to connect to",
            [](LastIntent& t) {
                t.subscriptions.sub = makeSubscription({});
                pressPower(t);
                t.subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
            },
            true, false },
        { "on, then the subscription deleted from the menu", deleteWhileOn, true, false },
        { "on, then the subscription deleted, then signed out", deleteWhileOn, false, false },
        { "on, the connect failed, then signed out", failToConnect, false, false },
        { "on, the core may not set up its adapter, then signed out",
            [](LastIntent& t) {
                t.vpn.refuseConnect = CorePrivilegeGap { .kind = CorePrivilegeGap::Kind::NoCapability,
                    .corePath = QStringLiteral("/opt/tarn/tarn-core") };
                pressPower(t);
            },
            false, false },
    };
    for (const RunCase& run : runs) {
        SCOPED_TRACE(run.what);
        preferences.values.clear();
        connection.status.set(status::kDisconnected);
        vpn.failConnect = false;
        vpn.connectEndsOff = false;
        subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
        {
            HomeController first { services(subscriptions, vpn, connection, preferences, clock) };
            first.initState();
            advance(100);
            running = &first;
            run.act(*this);
            running = nullptr;
            first.dispose();
        }
        if (run.quits)
            lastintent::settleAtQuit(preferences, connection.status.value());
        connection.status.set(status::kDisconnected);
        vpn.failConnect = false;
        vpn.connectEndsOff = false;
        vpn.refuseConnect.reset();

        vpn.calls.clear();
        HomeController second { services(subscriptions, vpn, connection, preferences, clock) };
        second.initState();
        advance(200);
        EXPECT_EQ(vpn.calls.size(), run.nextStartConnects ? 1 : 0) << vpn.calls.join(u' ').toStdString();
        if (run.nextStartConnects) {
            EXPECT_TRUE(vpn.calls.first().startsWith(QLatin1String("connect@")));
            EXPECT_EQ(connection.status.value(), status::kConnected);
        }
        second.dispose();
        advance(1000);
    }
}

// Only a start with a power button to press connects by itself: not without a subscription,
// nor with one whose balance is over; and a store it cannot read leaves it off with a warning.
TEST_F(LastIntent, AStartWithNothingToPressOrAnUnreadableStoreStaysOff)
{
    struct Case {
        const char* what;
        std::optional<TarnSubscription> sub;
        bool failReads;
        int warnings;
    };
    const Case cases[] = {
        { "no subscription", std::nullopt, false, 0 },
        { "balance over", makeSubscription({ QStringLiteral("⛔ Баланс закончился") }), false, 0 },
        { "store unreadable", makeSubscription({ QStringLiteral("NL") }), true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lastintent::rememberOn(preferences);
        preferences.failReads = c.failReads;
        subscriptions.sub = c.sub;
        vpn.calls.clear();
        toasts.clear();
        CapturedWarnings warnings;
        HomeController start { services(subscriptions, vpn, connection, preferences, clock) };
        start.initState();
        advance(200);
        EXPECT_TRUE(vpn.calls.isEmpty()) << vpn.calls.join(u' ').toStdString();
        // Not even a press that finds nothing to connect to.
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u' ').toStdString();
        EXPECT_EQ(warnings.in(QStringLiteral("tarn.core")).size(), c.warnings)
            << warnings.lines().join(u'\n').toStdString();
        start.dispose();
        preferences.failReads = false;
    }
}

} // namespace
