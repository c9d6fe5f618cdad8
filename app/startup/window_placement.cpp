/*
 * Sets the frame position and takes the frame margins off the size: 480 × 880 with a 30-pixel
 * title bar leaves 480 × 850 for the content.
 */
#include "startup/window_placement.h"

#include <QWindow>

void placeOuterFrame(QWindow& window, const QRect& outer)
{
    window.create();
    const QMargins frame = window.frameMargins();
    window.setFramePosition(outer.topLeft());
    window.resize(outer.size().shrunkBy(frame));
}
