/*
 * Computes a rounded rectangle's glow pixel by pixel. GlowShape turns the item's size and the
 * glow's settings into an enlarged square and a falloff length; the strength at a point is the
 * product of the falloffs along both axes, passed through a curve that the spread steepens. The
 * paint method and the static strength function share this calculation, and the setters ask for a
 * repaint through the base class.
 */
#include "ui/soft_glow.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

qreal clamp01(qreal x)
{
    return std::clamp(x, 0.0, 1.0);
}

// The glow's square and how its strength falls off along each axis.
struct GlowShape {
    QSizeF square;
    qreal relativeX; // the falloff's length across, in fractions of the square's width
    qreal relativeY;
    qreal spread; // half the spread: where the strength curve starts and ends

    GlowShape(QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius)
    {
        const qreal corner
            = std::clamp(cornerRadius, 0.0, std::min(size.width(), size.height()) / 2 + glowRadius);
        const qreal reach = glowRadius + corner;
        square = QSizeF(size.width() + 2 * reach, size.height() + 2 * reach);
        const qreal inverse = 1 - spread;
        // For a 100 by 60 item with radius 10, corner 5 and no spread, the square is 130 by 90 and
        // the falloff 20 units long: 20/130 across and, by the next line, 20/90 down.
        relativeX = square.width() > 0 ? (inverse * inverse * glowRadius + 2 * corner) / square.width() : 0;
        relativeY = square.height() > 0 ? relativeX * square.width() / square.height() : 0;
        this->spread = spread / 2;
    }

    // Rises smoothly from the square's edge to its full value a falloff's length inside.
    static qreal along(qreal relative, qreal t)
    {
        // Distance to the nearer edge: 0.1 and 0.9 both give 0.1. Points outside the square come
        // out negative and end at zero.
        const qreal fromEdge = 0.5 - std::abs(0.5 - t);
        if (relative <= 0)
            return fromEdge > 0 ? 1 : 0;
        const qreal x = clamp01(fromEdge / relative);
        return x * x * (3 - 2 * x);
    }

    qreal curve(qreal coverage) const
    {
        const qreal span = 1 - 2 * spread;
        // A spread of 0.5 is stored as 0.25, so coverage 0.25 maps to 0, 0.5 to 0.5 and 0.75 to 1,
        // before squaring. A spread of 1 leaves no span, and the curve becomes a step at 0.5.
        const qreal x = span > 0 ? clamp01((coverage - spread) / span) : (coverage >= spread ? 1 : 0);
        return x * x;
    }
};

} // namespace

qreal SoftGlow::reach(QSizeF size, qreal glowRadius, qreal cornerRadius)
{
    // The spread does not affect the square's size, so zero will do.
    const GlowShape shape(size, glowRadius, 0, cornerRadius);
    return (shape.square.width() - size.width()) / 2;
}

qreal SoftGlow::strength(QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius, QPointF at)
{
    const GlowShape shape(size, glowRadius, spread, cornerRadius);
    return shape.curve(GlowShape::along(shape.relativeX, at.x()) * GlowShape::along(shape.relativeY, at.y()));
}

void SoftGlow::setGlowRadius(qreal radius)
{
    setLook(m_glowRadius, radius, &SoftGlow::glowRadiusChanged);
}

void SoftGlow::setSpread(qreal spread)
{
    setLook(m_spread, spread, &SoftGlow::spreadChanged);
}

void SoftGlow::setCornerRadius(qreal radius)
{
    setLook(m_cornerRadius, radius, &SoftGlow::cornerRadiusChanged);
}

void SoftGlow::setColor(const QColor& color)
{
    setLook(m_color, color, &SoftGlow::colorChanged);
}

QRectF SoftGlow::drawnArea() const
{
    const qreal out = reach(size(), m_glowRadius, m_cornerRadius);
    return boundingRect().adjusted(-out, -out, out, out);
}

void SoftGlow::paint(QPainter& painter) const
{
    const QPaintDevice& device = *painter.device();
    const int width = device.width(); // in the image's pixels
    const int height = device.height();
    const GlowShape shape(size(), m_glowRadius, m_spread, m_cornerRadius);
    // The falloff is the product of one along each axis: work each out once per column and row.
    std::vector<qreal> across(width);
    // Sampled at pixel centres: a width of 4 gives 0.125, 0.375, 0.625 and 0.875, which keeps the
    // glow symmetrical.
    for (int x = 0; x < width; ++x)
        across[x] = GlowShape::along(shape.relativeX, (x + 0.5) / width);

    QImage glow(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor colour = m_color.toRgb();
    // The image format is premultiplied, so each colour channel carries the alpha already.
    const qreal red = colour.redF() * colour.alphaF(), green = colour.greenF() * colour.alphaF(),
                blue = colour.blueF() * colour.alphaF(), alpha = colour.alphaF();
    for (int y = 0; y < height; ++y) {
        const qreal down = GlowShape::along(shape.relativeY, (y + 0.5) / height);
        auto* line = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Adding 0.5 below rounds to nearest: white at alpha 0.5 and strength 0.5 has k =
            // 127.5 and stores 64 in each channel.
            const qreal k = shape.curve(across[x] * down) * 255;
            line[x]
                = qRgba(int(red * k + 0.5), int(green * k + 0.5), int(blue * k + 0.5), int(alpha * k + 0.5));
        }
    }
    // The painter works in item coordinates, so the glow's pixels are stretched over the drawn
    // area.
    painter.drawImage(drawnArea(), glow);
}
