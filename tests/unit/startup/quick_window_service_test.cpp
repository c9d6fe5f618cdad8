/*
 * Runs QuickWindowService against a real QQuickWindow and checks what closing, showing and
 * destroying do to it. The service is built with a callback that the tests count, gets its window
 * through attach(), and passes a refused close to the listener. Calls before a window is attached
 * and after it is gone are covered too.
 */
#include "startup/quick_window_service.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

class QuickWindowServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.attach(&window);
        service.setCloseListener([this] {
            ++closeRequests;
            service.hide();
        });
        window.show();
    }

    QQuickWindow window;
    int destroyed = 0;
    int closeRequests = 0;
    // Declared after the window, so it is destroyed first and never outlives what it watches.
    QuickWindowService service { [this] { ++destroyed; } };
};

TEST_F(QuickWindowServiceTest, ACloseWhilePreventCloseIsSetGoesToTheListenerOnly)
{
    service.setPreventClose(true);
    // A new event starts out accepted, so finding it unaccepted shows the service refused it.
    // Sending it directly keeps it at hand for that check.
    QCloseEvent close;
    QCoreApplication::sendEvent(&window, &close);
    EXPECT_FALSE(close.isAccepted()) << "the close is refused";
    EXPECT_EQ(closeRequests, 1);
    EXPECT_FALSE(window.isVisible()) << "the listener hid it";
    EXPECT_EQ(destroyed, 0);

    service.setPreventClose(false);
    window.show();
    window.close();
    EXPECT_EQ(closeRequests, 1) << "without the flag the window simply closes";
    EXPECT_FALSE(window.isVisible());
}

TEST_F(QuickWindowServiceTest, ShowRestoresAMinimisedWindowAndDestroyEndsTheProgram)
{
    // Minimised and then hidden: show() has to clear the minimised state as well, or the window
    // would be visible only as a task bar entry.
    window.setWindowStates(Qt::WindowMinimized);
    service.hide();
    service.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);

    service.destroy();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(destroyed, 1);
}

TEST(QuickWindowServiceBeforeTheWindow, KeepsTheFlagAndDoesNothingElse)
{
    int destroyed = 0;
    QuickWindowService service([&] { ++destroyed; });
    service.setPreventClose(true);
    // With no window attached these calls must simply return, while destroy() still has to end the
    // program.
    service.show();
    service.focus();
    service.hide();
    EXPECT_TRUE(service.isPreventClose());
    service.destroy();
    EXPECT_EQ(destroyed, 1);
}

} // namespace

TEST(QuickWindowServiceAtTheEnd, AWindowThatGoesWhileWatchedIsToldApartWithoutBeingReadAsOne)
{
    // A program ended without the window's own destroy (a session manager's quit): the
    // window's destruction still sends it events, by then no longer as a QQuickWindow.
    int destroyed = 0;
    QuickWindowService service([&] { ++destroyed; });
    service.setPreventClose(true);
    auto window = std::make_unique<QQuickWindow>();
    service.attach(window.get());
    window->show();
    // Delivers the events of showing first, leaving only those of the destruction for the next
    // step.
    QCoreApplication::processEvents();
    window.reset();
    service.show(); // nothing left to show
    EXPECT_EQ(destroyed, 0);
}
