#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// What the screen tells assistive technology beyond its items' names and roles.
class ScreenReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Has the item read out now, as an alert: a toast appears away from the focus, so a
    // screen reader would otherwise never mention it.
    Q_INVOKABLE void alert(QQuickItem* item);

Q_SIGNALS:
    // After each alert, for whoever else follows what the screen says (the platform's own
    // accessibility bridge may be absent, as on the offscreen platform).
    void alerted(QQuickItem* item);
};
