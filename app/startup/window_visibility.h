#pragma once

class QWindow;

// The window was shown or hidden on the screen behind Qt's back (the host raising it for a
// second start): Qt's idea of it is brought in line, so that hiding, closing and everything
// bound to the window's visibility work again.
void matchShownOnScreen(QWindow& window, bool shownOnScreen);
