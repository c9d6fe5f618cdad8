/*
 * Turns the gradient properties set from QML into a brush and fills a rounded rectangle with it.
 * Setters pass the member, the new value and the change signal to setLook. Painting converts the
 * stored pairs to stops and asks the subclass for its brush.
 */
#include "ui/gradient_fill.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

// An entry is kept only if it has two parts, a numeric position and a valid colour. Positions are
// clamped: [1.4, "white"] becomes white at 1.0.
QGradientStops GradientFill::gradientStops(const QVariantList& pairs)
{
    QGradientStops stops;
    for (const QVariant& entry : pairs) {
        const QVariantList pair = entry.toList();
        if (pair.size() != 2 || !pair[0].canConvert<qreal>())
            continue;
        const QColor colour = pair[1].value<QColor>();
        if (colour.isValid())
            stops.append({ qBound(0.0, pair[0].toReal(), 1.0), colour });
    }
    return stops;
}

void GradientFill::setStops(const QVariantList& stops)
{
    setLook(m_stops, stops, &GradientFill::stopsChanged);
}

void GradientFill::setRadius(qreal radius)
{
    setLook(m_radius, radius, &GradientFill::radiusChanged);
}

void GradientFill::paint(QPainter& painter) const
{
    QPainterPath shape;
    shape.addRoundedRect(boundingRect(), m_radius, m_radius);
    // Qt's default interpolation blends translucent stops as premultiplied colours, as the
    // scene graph blends them.
    painter.fillPath(shape, brush(gradientStops(m_stops)));
}

void LinearGradientFill::setStart(QPointF start)
{
    setLook(m_start, start, &LinearGradientFill::lineChanged);
}

void LinearGradientFill::setEnd(QPointF end)
{
    setLook(m_end, end, &LinearGradientFill::lineChanged);
}

QBrush LinearGradientFill::brush(const QGradientStops& stops) const
{
    QLinearGradient fill(m_start, m_end);
    fill.setStops(stops);
    return fill;
}

void RadialGradientFill::setHorizontalOffset(qreal offset)
{
    setLook(m_horizontalOffset, offset, &RadialGradientFill::shapeChanged);
}

void RadialGradientFill::setVerticalOffset(qreal offset)
{
    setLook(m_verticalOffset, offset, &RadialGradientFill::shapeChanged);
}

void RadialGradientFill::setHorizontalRadius(qreal radius)
{
    setLook(m_horizontalRadius, radius, &RadialGradientFill::shapeChanged);
}

void RadialGradientFill::setVerticalRadius(qreal radius)
{
    setLook(m_verticalRadius, radius, &RadialGradientFill::shapeChanged);
}

QBrush RadialGradientFill::brush(const QGradientStops& stops) const
{
    const QPointF centre = boundingRect().center() + QPointF(m_horizontalOffset, m_verticalOffset);
    // Radii start at 0, so both are held to a small positive minimum; this one is also the divisor
    // of the stretch below.
    const qreal across = qMax(m_horizontalRadius, 1e-3);
    QRadialGradient fill(centre, across);
    fill.setStops(stops);
    // An ellipse: the circle of the horizontal radius, stretched vertically about the centre.
    QBrush ellipse(fill);
    // The steps apply to a point from last to first: centre to the origin, stretch, and back. With
    // radii 40 across and 20 down the factor is 0.5, so the last colour is reached 20 above the
    // centre.
    ellipse.setTransform(QTransform::fromTranslate(centre.x(), centre.y())
                             .scale(1, qMax(m_verticalRadius, 1e-3) / across)
                             .translate(-centre.x(), -centre.y()));
    return ellipse;
}
