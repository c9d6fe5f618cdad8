#pragma once

#include <QQuickImageProvider>

// Draws the screen's line icons at exactly the size asked for, in any colour, so they stay
// crisp at every scaling. QML asks for "image://icon/<name>/<rrggbb>".
class IconProvider : public QQuickImageProvider {
public:
    IconProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The SVG drawing of a named icon in a colour; empty for an unknown name.
    static QByteArray svg(const QString& name, const QString& rgb);
};
