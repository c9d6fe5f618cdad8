/*
 * Raises an accessibility alert for an item, then signals it; null is ignored.
 */
#include "ui/screen_reader.h"

#include <QAccessible>
#include <QQuickItem>

void ScreenReader::alert(QQuickItem* item)
{
    if (!item)
        return;
    QAccessibleEvent event(item, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    Q_EMIT alerted(item);
}
