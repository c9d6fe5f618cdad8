#pragma once

#include "ui/raster_decoration.h"

#include <QBrush>
#include <QGradient>
#include <QVariantList>

// A rounded rectangle (a circle when the radius is half its side) filled with a gradient.
// The stops are written in QML as pairs: [[0.0, "white"], [1.0, Theme.blue]].
class GradientFill : public RasterDecoration {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY stopsChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    using RasterDecoration::RasterDecoration;

    QVariantList stops() const { return m_stops; }
    void setStops(const QVariantList& stops);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // The pairs as gradient stops; a malformed pair is left out.
    static QGradientStops gradientStops(const QVariantList& pairs);

Q_SIGNALS:
    void stopsChanged();
    void radiusChanged();

protected:
    // The gradient with these stops as a brush in the item's coordinates.
    virtual QBrush brush(const QGradientStops& stops) const = 0;
    void paint(QPainter& painter) const override;
    // Only a rounded outline needs every pixel; a plain rectangle's gradient has no edge.
    qreal detail() const override { return m_radius > 0 ? 1.0 : 0.25; }

private:
    QVariantList m_stops;
    qreal m_radius = 0;
};

// A gradient along the line from start to end (item coordinates), padded beyond both.
class LinearGradientFill : public GradientFill {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF start READ start WRITE setStart NOTIFY lineChanged)
    Q_PROPERTY(QPointF end READ end WRITE setEnd NOTIFY lineChanged)

public:
    using GradientFill::GradientFill;

    QPointF start() const { return m_start; }
    void setStart(QPointF start);
    QPointF end() const { return m_end; }
    void setEnd(QPointF end);

Q_SIGNALS:
    void lineChanged();

protected:
    QBrush brush(const QGradientStops& stops) const override;

private:
    QPointF m_start;
    QPointF m_end;
};

// A gradient from a centre (the item's centre moved by the offsets) out to an ellipse of the
// given radii, the last colour beyond it.
class RadialGradientFill : public GradientFill {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal horizontalOffset READ horizontalOffset WRITE setHorizontalOffset NOTIFY shapeChanged)
    Q_PROPERTY(qreal verticalOffset READ verticalOffset WRITE setVerticalOffset NOTIFY shapeChanged)
    Q_PROPERTY(qreal horizontalRadius READ horizontalRadius WRITE setHorizontalRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal verticalRadius READ verticalRadius WRITE setVerticalRadius NOTIFY shapeChanged)

public:
    using GradientFill::GradientFill;

    qreal horizontalOffset() const { return m_horizontalOffset; }
    void setHorizontalOffset(qreal offset);
    qreal verticalOffset() const { return m_verticalOffset; }
    void setVerticalOffset(qreal offset);
    qreal horizontalRadius() const { return m_horizontalRadius; }
    void setHorizontalRadius(qreal radius);
    qreal verticalRadius() const { return m_verticalRadius; }
    void setVerticalRadius(qreal radius);

Q_SIGNALS:
    void shapeChanged();

protected:
    QBrush brush(const QGradientStops& stops) const override;

private:
    qreal m_horizontalOffset = 0;
    qreal m_verticalOffset = 0;
    qreal m_horizontalRadius = 0;
    qreal m_verticalRadius = 0;
};
