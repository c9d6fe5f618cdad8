/*
 * Puts the home screen into each named state and compares which named items are visible with a
 * table of what that state must show. The other tests start from the same states, then change the
 * window's visibility or the connection status and wait for the screen to follow. The fixture
 * holds one screen, so a state entered earlier lasts until another is entered or its own leave()
 * runs. Waiting goes through settleUntil(), since bindings and animations catch up after the
 * change that caused them.
 */
#include "screen_probe.h"
#include "startup/window_visibility.h"

#include <QQuickItem>
#include <QSet>

namespace {

// Only names in this list are ever looked up. A name that stands in a table row but not here is
// never checked, so a new item has to be added in both places.
const QStringList kEveryName {
    "menuButton",
    "onboardingBody",
    "pasteButton",
    "mainBody",
    "powerButton",
    "statusLine",
    "speedLine",
    "serverCard",
    "serverInUse",
    "balanceCard",
    "trafficLine",
    "balancePill",
    "balanceNote",
    "topUpButton",
    "ruDirectCard",
    "balanceOverBody",
    "serverSheet",
    "latencyMark",
    "menuSheet",
    "toast",
};

// Both base lists stand above the table because it copies them during static initialisation, which
// follows the order of definition within one file.
const QStringList kOnboarding { "menuButton", "onboardingBody", "pasteButton" };
const QStringList kMain { "menuButton", "mainBody", "powerButton", "statusLine", "serverCard", "balanceCard",
    "balancePill", "topUpButton", "ruDirectCard" };

// Takes the list by value, so the shared base list stays as it was, and returns it so that
// additions chain: kMain has 9 names, and kMain + "speedLine" + "serverSheet" has 11.
QStringList operator+(QStringList list, const char* more)
{
    list.append(QString::fromLatin1(more));
    return list;
}
QStringList without(QStringList list, const char* name)
{
    list.removeAll(QString::fromLatin1(name));
    return list;
}

// What each named state of the screenshot tool must show; everything else must be hidden
// or not built at all.
const std::map<QString, QStringList> kShownByState {
    { "01-onboarding", kOnboarding },
    { "02-onboarding-importing", kOnboarding },
    { "03-main-disconnected", kMain },
    { "04-main-connecting", kMain },
    { "05-main-connected-speed", kMain + "speedLine" },
    { "06-balance-low-3-days", kMain + "speedLine" },
    { "07-balance-4-days", kMain },
    { "08-no-expiry", without(kMain, "balancePill") + "balanceNote" },
    { "09-announcement", kMain + "balanceNote" },
    { "10-balance-over", { "menuButton", "balanceOverBody" } },
    { "11-server-picker", kMain + "speedLine" + "serverSheet" },
    { "12-menu-with-subscription", kMain + "menuSheet" },
    { "13-menu-without-subscription", kOnboarding + "menuSheet" },
    { "14-toast", kMain + "toast" },
    { "15-outside-text", kMain + "balanceNote" + "serverSheet" },
    { "16-main-checking", kMain + "speedLine" },
    { "17-main-connected-in-use", kMain + "speedLine" + "serverInUse" },
    { "18-server-picker-latency", kMain + "speedLine" + "serverInUse" + "serverSheet" + "latencyMark" },
    { "19-server-picker-old-latency", kMain + "serverSheet" + "latencyMark" },
    { "20-balance-traffic", kMain + "trafficLine" },
    { "21-main-blocked", kMain },
};

using ScreenStatesTest = ScreenFixture;

// Each state is entered, compared and left before the next one, so a failure is traced to the
// state whose name is in scope.
TEST_F(ScreenStatesTest, EveryNamedStateLoadsCleanlyAndShowsWhatItShould)
{
    // Checked before any state is entered, so that a message from loading is not blamed on the
    // first state.
    ASSERT_EQ(m_messages.take(), QStringList()) << "loading the screen";
    // With no states the loop would pass without having checked anything.
    ASSERT_FALSE(screens().states().empty());
    for (const auto& state : screens().states()) {
        SCOPED_TRACE(state.name.toStdString());
        const auto expected = kShownByState.find(state.name);
        // Has to stop the test: the row is dereferenced just below.
        ASSERT_NE(expected, kShownByState.end()) << "a state without a row in the table";
        state.enter();
        const QSet<QString> wanted(expected->second.begin(), expected->second.end());
        const auto looksRight = [&] {
            for (const QString& name : kEveryName) {
                const QList<QObject*> objects = named(name);
                // An item that was never built gives an empty list, for which any_of is false, so
                // it counts as hidden. With several objects of one name, one shown is enough.
                const bool visible = std::any_of(objects.begin(), objects.end(), &ScreenFixture::shown);
                if (visible != wanted.contains(name))
                    return false;
            }
            return true;
        };
        // Sheets and toasts fade in and out: wait for the state to be reached.
        settleUntil(looksRight);
        // The wait above may have run out, and its result is not looked at. This second pass
        // repeats the comparison to name each item that is wrong.
        for (const QString& name : kEveryName) {
            const QList<QObject*> objects = named(name);
            const bool visible = std::any_of(objects.begin(), objects.end(), &ScreenFixture::shown);
            EXPECT_EQ(visible, wanted.contains(name)) << name.toStdString();
        }
        EXPECT_EQ(m_messages.take(), QStringList());
        state.leave();
        // A sheet still open here would be seen by the next state as an item it must not show.
        settleUntil([&] { return screens().ui().sheets().openSheet().isEmpty(); });
    }
    EXPECT_EQ(m_messages.take(), QStringList()) << "leaving the last state";
}

TEST_F(ScreenStatesTest, ThePulseRunsWheneverTheConnectingWindowIsShownHoweverItWasShown)
{
    state(QStringLiteral("04-main-connecting")).enter();
    QObject* power = one(QStringLiteral("powerButton"));
    ASSERT_NE(power, nullptr);
    const auto timers = power->findChildren<QObject*>();
    // The timer is recognised by its class name because QQmlTimer is not part of Qt's public C++
    // API. The first one found under the button is taken.
    const auto timer
        = std::find_if(timers.begin(), timers.end(), [](QObject* o) { return o->inherits("QQmlTimer"); });
    ASSERT_NE(timer, timers.end());
    const auto pulsing = [&] { return (*timer)->property("running").toBool(); };
    // The window's visibility reaches QML's bindings after the event that changed it.
    EXPECT_TRUE(settleUntil(pulsing));

    window().hide();
    EXPECT_TRUE(settleUntil([&] { return !pulsing(); })) << "a hidden window costs nothing";
    matchShownOnScreen(window(), true); // the host raised it behind Qt's back
    EXPECT_TRUE(settleUntil(pulsing));
    // The window is still shown, so this time the status alone has to stop the pulse.
    screens().connection().status.set(status::kConnected);
    EXPECT_TRUE(settleUntil([&] { return !pulsing(); }));
}

TEST_F(ScreenStatesTest, TheCoresLatencyIsAskedForOnlyWhileTheShownWindowHasTheServerCardOrThePicker)
{
    // Reads the value anew at each call, so settleUntil() can poll it.
    const auto wanted = [&] { return screens().connection().latencyWanted.value(); };
    state(QStringLiteral("03-main-disconnected")).enter();
    EXPECT_TRUE(settleUntil(wanted)) << "the server card is on the screen";

    window().hide();
    EXPECT_TRUE(settleUntil([&] { return !wanted(); })) << "hidden in the tray, nobody looks";
    window().show();
    EXPECT_TRUE(settleUntil(wanted));
    window().showMinimized();
    EXPECT_TRUE(settleUntil([&] { return !wanted(); })) << "minimised, nobody looks";
    window().showNormal();
    EXPECT_TRUE(settleUntil(wanted));

    // The window was brought back to normal just before, so the value can only fall because of the
    // state.
    state(QStringLiteral("01-onboarding")).enter();
    EXPECT_TRUE(settleUntil([&] { return !wanted(); })) << "onboarding has no server card";

    state(QStringLiteral("11-server-picker")).enter();
    EXPECT_TRUE(settleUntil([&] { return screens().ui().sheets().openSheet() == QLatin1String("servers"); }));
    // Not waited for: once the picker is open, the latency must already be wanted.
    EXPECT_TRUE(wanted());
    state(QStringLiteral("11-server-picker")).leave();
}

// The paste button, busy while an import runs, turns a mark in its icon's place and keeps its
// size and place.
TEST_F(ScreenStatesTest, TheBusyPasteButtonTurnsAMarkWithoutMoving)
{
    // Enters the state and returns the button's rectangle in scene coordinates, which also change
    // when a parent moves, together with its mark. The lambda returns a value, so ASSERT cannot be
    // used inside it; a missing item comes back as an empty rectangle or a null mark, which the
    // caller asserts on.
    const auto look = [&](const char* stateName) {
        state(QString::fromLatin1(stateName)).enter();
        auto* button = qobject_cast<QQuickItem*>(one(QStringLiteral("pasteButton")));
        EXPECT_NE(button, nullptr);
        QObject* mark = button ? button->findChild<QObject*>(QStringLiteral("busyMark")) : nullptr;
        EXPECT_NE(mark, nullptr);
        return std::pair {
            button ? button->mapRectToScene(QRectF(0, 0, button->width(), button->height())) : QRectF(), mark
        };
    };
    const auto [idle, idleMark] = look("01-onboarding");
    ASSERT_NE(idleMark, nullptr);
    EXPECT_FALSE(shown(idleMark));
    const auto busyLook = look("02-onboarding-importing");
    const QRectF busy = busyLook.first;
    QObject* const busyMark = busyLook.second;
    ASSERT_NE(busyMark, nullptr);
    EXPECT_TRUE(shown(busyMark));
    // Sampled once the mark is visible; any later difference proves that it turns, whatever its
    // speed or direction.
    const qreal angle = busyMark->property("rotation").toReal();
    EXPECT_TRUE(settleUntil([&] { return busyMark->property("rotation").toReal() != angle; }))
        << "the mark stands still";
    // The idle rectangle was copied before the second state was entered, so it still holds the old
    // place.
    EXPECT_EQ(busy, idle) << "the button moved or changed its size";
    state(QStringLiteral("02-onboarding-importing")).leave();
    EXPECT_EQ(m_messages.take(), QStringList());
}

// Compares in both directions: a row whose state is gone would otherwise go unnoticed, since the
// first test only walks the states.
TEST_F(ScreenStatesTest, EveryStateHasARowAndEveryRowAState)
{
    QStringList names;
    for (const auto& state : screens().states())
        names.append(state.name);
    QStringList rows;
    for (const auto& [name, shown] : kShownByState)
        rows.append(name);
    // The map already yields its keys in ascending order, so only the names need sorting. A state
    // name used twice also fails here, because the map holds each key once.
    names.sort();
    EXPECT_EQ(names, rows);
}

} // namespace
