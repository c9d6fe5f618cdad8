/*
 * Calls setVisible only when Qt's own visible flag differs from the given state.
 */
#include "startup/window_visibility.h"

#include <QWindow>

void matchShownOnScreen(QWindow& window, bool shownOnScreen)
{
    if (window.isVisible() != shownOnScreen)
        window.setVisible(shownOnScreen);
}
