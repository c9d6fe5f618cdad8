#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QImage;
class QPainter;

// A decoration of the screen (a gradient, a glow) drawn on the processor into an image and
// shown as a plain texture. As shader effects each kind of decoration had a shader of its
// own, plus an off-screen pass for its mask, and a software renderer compiles every one of
// them before the first frame; as images they all share the one texture pipeline the icons
// and the logo use. The image is drawn again only when the size or a property changes.
class RasterDecoration : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit RasterDecoration(QQuickItem* parent = nullptr);

    // The part of a painted image that is shown: every pixel that is not clear, and one clear
    // pixel more on each side where the image has one, so that the smoothing between pixels at
    // the cut still blends towards clear as it did over the whole image. Empty when nothing
    // is painted.
    static QRect paintedBounds(const QImage& image);

protected:
    // The area drawn, in the item's coordinates: the item itself unless the decoration
    // reaches beyond it.
    virtual QRectF drawnArea() const { return boundingRect(); }
    // Paints into a transparent image covering drawnArea(); the painter works in the item's
    // coordinates and already scales to the image's pixels.
    virtual void paint(QPainter& painter) const = 0;
    // Image pixels per device pixel: a decoration with no edges (a wide gradient, a glow)
    // is drawn coarser and smoothed when shown, which looks the same and keeps it small.
    virtual qreal detail() const { return 1.0; }

    // For the properties' setters: the look changed, draw again.
    void redraw();
    // A property's setter: a new value is stored, drawn and announced.
    template <typename Value, typename Owner>
    void setLook(Value& field, const Value& value, void (Owner::*changed)())
    {
        if (field == value)
            return;
        field = value;
        redraw();
        Q_EMIT(static_cast<Owner*>(this)->*changed)();
    }

    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    // A move to a screen of another scaling needs the image at the new pixel size.
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    bool m_stale = true;
    QRectF m_shown; // where the texture lies, in the item's coordinates
};
