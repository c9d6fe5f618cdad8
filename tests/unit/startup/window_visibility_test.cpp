/*
 * Checks that matchShownOnScreen() brings Qt's idea of a window's visibility in line with what is
 * on screen, so that a later close can hide it. Counting visibleChanged signals separates a real
 * change from a call that had nothing to do.
 */
#include "startup/quick_window_service.h"
#include "startup/window_visibility.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

TEST(ShownOnScreen, AWindowShownBehindQtsBackHidesAgainOnClose)
{
    QQuickWindow window;
    QuickWindowService service([] {});
    service.attach(&window);
    service.setPreventClose(true);
    service.setCloseListener([&] { service.hide(); });
    int changes = 0;
    QObject::connect(&window, &QWindow::visibleChanged, [&] { ++changes; });

    // The host raised the window natively: Qt still believes it hidden.
    matchShownOnScreen(window, true);
    EXPECT_TRUE(window.isVisible());
    matchShownOnScreen(window, true);
    EXPECT_EQ(changes, 1) << "nothing to do when Qt already agrees";

    QCloseEvent close;
    QCoreApplication::sendEvent(&window, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(window.isVisible()) << "the close hides it again";

    // The close already hid the window and made the second change, so this call must add none.
    matchShownOnScreen(window, false);
    EXPECT_EQ(changes, 2);
}

} // namespace
