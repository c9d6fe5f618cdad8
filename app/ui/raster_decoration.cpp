#include "ui/raster_decoration.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include <cmath>
#include <memory>

namespace {

// A texture node that owns the textures it is given, one at a time.
class OwningTextureNode : public QSGSimpleTextureNode {
public:
    void replaceTexture(QSGTexture* texture)
    {
        setTexture(texture);
        m_texture.reset(texture);
    }

private:
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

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
        delete oldNode;
        return nullptr;
    }
    auto* node = static_cast<OwningTextureNode*>(oldNode);
    if (!node) {
        node = new OwningTextureNode;
        node->setFiltering(QSGTexture::Linear);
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
        node->replaceTexture(window()->createTextureFromImage(image));
        m_stale = false;
    }
    node->setRect(area);
    return node;
}
