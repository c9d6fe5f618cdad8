/*
 * Places a window before showing it, then checks that its frame with decorations fills
 * kWindowFrame and its content area is that rectangle less the frame margins.
 */
#include "startup/window_placement.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

TEST(WindowFrame, TheOuterFrameNotTheClientAreaIsAtThePlace)
{
    QQuickWindow window;
    window.resize(300, 300); // whatever the screen's file asked for
    placeOuterFrame(window, kWindowFrame);
    window.show();
    ASSERT_NE(window.frameMargins(), QMargins()) << "the platform draws no frame: nothing to tell apart";
    EXPECT_EQ(window.frameGeometry(), kWindowFrame) << "scale " << window.devicePixelRatio();
    EXPECT_EQ(window.geometry(), kWindowFrame.marginsRemoved(window.frameMargins()));
}

} // namespace
