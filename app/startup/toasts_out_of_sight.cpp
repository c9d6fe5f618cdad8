#include "startup/toasts_out_of_sight.h"

#include "core/product.h"
#include "startup/desktop_tray.h"
#include "ui/toaster.h"

#include <QWindow>

QMetaObject::Connection passToastsOutOfSight(Toaster& toaster, const QWindow& window, DesktopTray& tray)
{
    return QObject::connect(&toaster, &Toaster::changed, &toaster, [&toaster, &window, &tray] {
        // The toaster also announces a toast going away; only a new one is news.
        if (!toaster.visible())
            return;
        const bool inSight = window.isVisible() && !(window.windowStates() & Qt::WindowMinimized);
        if (!inSight)
            tray.notify(product::kName, toaster.text());
    });
}
