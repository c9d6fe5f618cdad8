#include "startup/tray_icon_looks.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// Dimmed as well as grey: a grey icon at full strength reads as a colour scheme, not as off.
constexpr double kOffOpacity = 0.6;
// The connecting mark: a dot in the accent colour in the lower right corner, ringed in the
// page's dark so that it stands out on light and dark panels alike.
const QColor kMarkFill(0x9F, 0xF0, 0xFF);
const QColor kMarkRing(0x0B, 0x0A, 0x2A);
constexpr double kMarkDiameter = 0.5; // of the icon's side
constexpr double kMarkRingWidth = 0.09;

QImage greyed(const QImage& image, double opacity)
{
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int level = qGray(line[x]);
            line[x] = qRgba(level, level, level, int(qAlpha(line[x]) * opacity));
        }
    }
    return grey;
}

QImage marked(QImage image)
{
    const double side = std::min(image.width(), image.height());
    const double ring = std::max(1.0, side * kMarkRingWidth);
    const double diameter = std::max(5.0, side * kMarkDiameter);
    const QRectF dot(image.width() - diameter, image.height() - diameter, diameter, diameter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarkRing);
    painter.drawEllipse(dot);
    painter.setBrush(kMarkFill);
    painter.drawEllipse(dot.adjusted(ring, ring, -ring, -ring));
    return image;
}

} // namespace

QImage imageInLook(const QImage& image, TrayLook look)
{
    switch (look) {
    case TrayLook::On:
        return image;
    case TrayLook::Connecting:
        return marked(greyed(image, 1.0));
    case TrayLook::Off:
        break;
    }
    return greyed(image, kOffOpacity);
}

QIcon iconInLook(const QIcon& icon, TrayLook look)
{
    if (look == TrayLook::On)
        return icon;
    QIcon drawn;
    for (const QSize& size : icon.availableSizes())
        drawn.addPixmap(QPixmap::fromImage(imageInLook(icon.pixmap(size, 1.0).toImage(), look)));
    return drawn;
}
