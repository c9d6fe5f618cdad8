#pragma once

#include <QMetaObject>

class DesktopTray;
class QWindow;
class Toaster;

// A toast lives on the window. While the window is hidden to the tray or minimised the user
// would never see it — the outcome of a connect chosen from the tray's menu, of a link the bot
// handed over — so such a toast becomes a notice beside the tray icon instead (without a tray
// there is none: the window is then only minimised, in the task bar). Returns the connection
// that does it; it ends with the toaster.
QMetaObject::Connection passToastsOutOfSight(Toaster& toaster, const QWindow& window, DesktopTray& tray);
