#include "ui/gradient_fill.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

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
    if (stops == m_stops)
        return;
    m_stops = stops;
    redraw();
    Q_EMIT stopsChanged();
}

void GradientFill::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    redraw();
    Q_EMIT radiusChanged();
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
    if (start == m_start)
        return;
    m_start = start;
    redraw();
    Q_EMIT lineChanged();
}

void LinearGradientFill::setEnd(QPointF end)
{
    if (end == m_end)
        return;
    m_end = end;
    redraw();
    Q_EMIT lineChanged();
}

QBrush LinearGradientFill::brush(const QGradientStops& stops) const
{
    QLinearGradient fill(m_start, m_end);
    fill.setStops(stops);
    return fill;
}

void RadialGradientFill::change(qreal& field, qreal value)
{
    if (field == value)
        return;
    field = value;
    redraw();
    Q_EMIT shapeChanged();
}

void RadialGradientFill::setHorizontalOffset(qreal offset)
{
    change(m_offset.rx(), offset);
}

void RadialGradientFill::setVerticalOffset(qreal offset)
{
    change(m_offset.ry(), offset);
}

void RadialGradientFill::setHorizontalRadius(qreal radius)
{
    change(m_radii.rwidth(), radius);
}

void RadialGradientFill::setVerticalRadius(qreal radius)
{
    change(m_radii.rheight(), radius);
}

QBrush RadialGradientFill::brush(const QGradientStops& stops) const
{
    const QPointF centre = boundingRect().center() + m_offset;
    const qreal across = qMax(m_radii.width(), 1e-3);
    QRadialGradient fill(centre, across);
    fill.setStops(stops);
    // An ellipse: the circle of the horizontal radius, stretched vertically about the centre.
    QBrush ellipse(fill);
    ellipse.setTransform(QTransform::fromTranslate(centre.x(), centre.y())
                             .scale(1, qMax(m_radii.height(), 1e-3) / across)
                             .translate(-centre.x(), -centre.y()));
    return ellipse;
}
