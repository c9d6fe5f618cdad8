/*
 * Drives the loaded screen with key events and forced focus, and checks that a held Enter acts
 * once, that a focused control scrolls into view and that toasts raise alerts. Each test enters a
 * named state, finds controls by object name and then watches the effects: calls recorded by the
 * fakes, sheet changes, item positions or signals. A control has to have focus before a key is
 * sent, because keys go to the window and not to an item.
 */
#include "screen_probe.h"

#include "ui/screen_reader.h"

#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>

using namespace std::chrono_literals;

namespace {

class KeyboardTest : public ScreenFixture {
protected:
    // Sends a press and a release directly, so both are handled before it returns. A held key
    // arrives in Qt as such pairs with the auto-repeat flag set, which is what true imitates.
    void pressReturn(bool autoRepeat)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&window(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&window(), &release);
    }
    // A missing or ambiguous name gives null from one() and fails here. The assertions leave only
    // this helper; the calling test runs on with the failure recorded.
    void focus(const QString& name)
    {
        auto* item = qobject_cast<QQuickItem*>(one(name));
        ASSERT_NE(item, nullptr) << name.toStdString();
        item->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(item->hasActiveFocus()) << name.toStdString();
    }

    int sheetsOpened = 0;
};

TEST_F(KeyboardTest, AHeldEnterActsOnceOnEveryButton)
{
    const struct {
        const char* control;
        // Returns how often the control has acted so far. A std::function is needed because two of
        // the lambdas capture this.
        std::function<int(ScreenStates&)> actions;
    } cases[] = {
        { "powerButton", [](ScreenStates& s) { return int(s.vpn().calls.size()); } },
        { "serverCard", [this](ScreenStates&) { return sheetsOpened; } },
        { "menuButton", [this](ScreenStates&) { return sheetsOpened; } },
        { "topUpButton", [](ScreenStates& s) { return int(s.desktop().opened.size()); } },
    };
    // The signal also fires when a sheet closes and the name becomes empty; only openings are
    // counted.
    QObject::connect(&screens().ui().sheets(), &SheetHost::openSheetChanged, [this] {
        if (!screens().ui().sheets().openSheet().isEmpty())
            ++sheetsOpened;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        state(QStringLiteral("03-main-disconnected")).enter();
        sheetsOpened = 0;
        // Shorter than the 1s advanced after the press, so the connection has ended before the
        // repeats begin.
        screens().vpn().delay = 100ms;
        screens().vpn().calls.clear();
        screens().desktop().opened.clear();
        focus(QString::fromLatin1(c.control));
        pressReturn(false);
        EXPECT_EQ(c.actions(screens()), 1) << "a press acts";
        // Whatever the press started ends (the VPN connects); the key is still held.
        screens().ui().sheets().dismiss();
        screens().clock().advance(1s);
        // The repeats prove something only if they reach the same control, so it gets the focus
        // again after the sheet is dismissed.
        focus(QString::fromLatin1(c.control));
        for (int repeat = 0; repeat < 5; ++repeat)
            pressReturn(true);
        screens().clock().advance(1s);
        // The counters were not cleared after the first press, so one press and five ignored
        // repeats still add up to 1.
        EXPECT_EQ(c.actions(screens()), 1) << "the repeats do nothing";
        screens().ui().sheets().dismiss();
        screens().settle();
    }
    EXPECT_EQ(m_messages.take(), QStringList());
}

TEST_F(KeyboardTest, TheFocusedControlIsScrolledIntoView)
{
    state(QStringLiteral("03-main-disconnected")).enter();
    // Smaller than the fixture's 460 x 900, to make the content taller than the view so that there
    // is something to scroll.
    window().resize(360, 560);
    auto* flick = qobject_cast<QQuickItem*>(one(QStringLiteral("powerButton")))->parentItem();
    while (flick && !flick->inherits("QQuickFlickable"))
        flick = flick->parentItem();
    ASSERT_NE(flick, nullptr);
    ASSERT_TRUE(settleUntil([&] { return flick->property("contentHeight").toReal() > flick->height(); }));

    const auto inView = [&](QQuickItem* item) {
        // Mapped to the flickable itself and not its content, so the scroll position is included.
        // In a view 500 high, a box from 480 to 520 is not in view.
        const QRectF box = item->mapRectToItem(flick, QRectF(0, 0, item->width(), item->height()));
        return box.top() >= 0 && box.bottom() <= flick->height();
    };
    // Down to the last control, then back up to the first.
    for (const char* name : { "ruDirectCard", "menuButton" }) {
        SCOPED_TRACE(name);
        QQuickItem* target = qobject_cast<QQuickItem*>(one(QString::fromLatin1(name)));
        ASSERT_NE(target, nullptr);
        if (!target->activeFocusOnTab()) {
            // A card: its switch is what takes the focus.
            const auto children = target->findChildren<QQuickItem*>();
            const auto focusable = std::find_if(
                children.begin(), children.end(), [](QQuickItem* item) { return item->activeFocusOnTab(); });
            ASSERT_NE(focusable, children.end());
            target = *focusable;
        }
        // Focus has to cause the scrolling, so the target must start out of view. For menuButton
        // that depends on the earlier scroll down to ruDirectCard.
        ASSERT_FALSE(inView(target));
        target->forceActiveFocus(Qt::TabFocusReason);
        EXPECT_TRUE(settleUntil([&] { return inView(target); }));
    }
}

TEST_F(KeyboardTest, AToastIsReadOutAsAnAlert)
{
    QQmlEngine* engine = qmlEngine(&window());
    // The engine's own instance, the one the QML uses; a separately created reader would never
    // emit for this screen.
    auto* reader = engine->singletonInstance<ScreenReader*>(qmlTypeId("Tarn", 1, 0, "ScreenReader"));
    ASSERT_NE(reader, nullptr);
    QList<QQuickItem*> alerts;
    QObject::connect(reader, &ScreenReader::alerted, [&](QQuickItem* item) { alerts.append(item); });

    state(QStringLiteral("14-toast")).enter();
    auto* toast = qobject_cast<QQuickItem*>(one(QStringLiteral("toast")));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(alerts, QList<QQuickItem*> { toast });
    screens().ui().toaster().show(QStringLiteral("Обновляю…"));
    screens().ui().toaster().show(QStringLiteral("Обновляю…"));
    // One alert from entering the state and one from each of the two show() calls.
    EXPECT_EQ(alerts.size(), 3) << "the same text again is a new message";
    screens().ui().toaster().dismiss();
    EXPECT_EQ(alerts.size(), 3) << "going away is not news";
    EXPECT_EQ(m_messages.take(), QStringList());
}

} // namespace
