/*
 * Paints a decoration into an image and hands it to the scene graph as one texture. Size changes,
 * scaling changes and property setters mark the image stale and ask for an update; the next
 * updatePaintNode repaints it, crops it to its painted part and remembers where that part lies.
 * While nothing is stale, the existing node and texture are reused.
 */
#include "ui/raster_decoration.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A texture node that owns the textures it is given, one at a time.
class OwningTextureNode : public QSGSimpleTextureNode {
public:
    void replaceTexture(QSGTexture* texture)
    {
        // The node is pointed at the new texture first: resetting destroys the old one, which the
        // node must no longer refer to.
        setTexture(texture);
        m_texture.reset(texture);
    }

private:
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

QRect RasterDecoration::paintedBounds(const QImage& image)
{
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width() && line[x] == 0) // premultiplied: clear is all zero
            ++x;
        if (x == image.width())
            continue;
        int last = image.width() - 1;
        // The row has a painted pixel at x, so this stops there at the latest and needs no bound.
        while (line[last] == 0)
            --last;
        left = std::min(left, x);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return {};
    // Both corners are inclusive: paint in columns 3 to 6 and rows 2 to 4 of a 10 by 10 image
    // gives columns 2 to 7 and rows 1 to 5.
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1).intersected(image.rect());
}

RasterDecoration::RasterDecoration(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void RasterDecoration::redraw()
{
    m_stale = true;
    update();
}

void RasterDecoration::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        redraw();
}

void RasterDecoration::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged)
        redraw();
}

QSGNode* RasterDecoration::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    const QRectF area = drawnArea();
    const qreal ratio = (window() ? window()->effectiveDevicePixelRatio() : 1.0) * detail();
    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    if (!window() || pixels.isEmpty()) {
        // The old node belongs to this function, so it is deleted before null is returned.
        delete oldNode;
        return nullptr;
    }
    auto* node = static_cast<OwningTextureNode*>(oldNode);
    if (!node) {
        node = new OwningTextureNode;
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, so the image is needed even if nothing changed since the
        // last one.
        m_stale = true;
    }
    if (m_stale) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(-area.topLeft());
        paint(painter);
        painter.end();
        // A glow is mostly clear at its edges: a software renderer blends every pixel of the
        // texture's rectangle, clear or not, on every frame the window draws.
        const QRect shown = paintedBounds(image);
        if (shown.isEmpty()) {
            delete node;
            return nullptr;
        }
        // Item units per image pixel: 100 units at a ratio of 0.25 give 25 pixels of 4 units each.
        const qreal across = area.width() / pixels.width(), down = area.height() / pixels.height();
        m_shown = QRectF(area.x() + shown.x() * across, area.y() + shown.y() * down, shown.width() * across,
            shown.height() * down);
        node->replaceTexture(window()->createTextureFromImage(image.copy(shown)));
        m_stale = false;
    }
    node->setRect(m_shown);
    return node;
}
