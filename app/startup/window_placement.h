#pragma once

#include <QRect>

class QWindow;

// The main window's outer frame, title bar and borders included, in logical pixels.
inline constexpr QRect kWindowFrame(40, 20, 480, 880);

// Places a window that is not shown yet so that its outer frame covers outer (logical
// pixels). The frame is measured on the platform window, which is created for that.
void placeOuterFrame(QWindow& window, const QRect& outer);
