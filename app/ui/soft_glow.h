#pragma once

#include "ui/raster_decoration.h"

#include <QColor>

// A soft glow around a rounded rectangle the size of the item, reaching glowRadius beyond
// it; spread (0…1) strengthens the colour near the edges. It falls off exactly as the
// rectangular glow of Qt's graphical effects, whose look the screen was designed with.
class SoftGlow : public RasterDecoration {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY glowRadiusChanged)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY spreadChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    using RasterDecoration::RasterDecoration;

    qreal glowRadius() const { return m_glowRadius; }
    void setGlowRadius(qreal radius);
    qreal spread() const { return m_spread; }
    void setSpread(qreal spread);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // How far the glow's square reaches from the item's edges on each side.
    static qreal reach(QSizeF size, qreal glowRadius, qreal cornerRadius);
    // The glow's strength (0…1) at a point of its square, given in fractions of the square's
    // side (0…1 across, 0…1 down).
    static qreal strength(QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius, QPointF at);

Q_SIGNALS:
    void glowRadiusChanged();
    void spreadChanged();
    void cornerRadiusChanged();
    void colorChanged();

protected:
    QRectF drawnArea() const override;
    void paint(QPainter& painter) const override;
    qreal detail() const override { return 0.25; }

private:
    qreal m_glowRadius = 0;
    qreal m_spread = 0;
    qreal m_cornerRadius = 0;
    QColor m_color = Qt::white;
};
