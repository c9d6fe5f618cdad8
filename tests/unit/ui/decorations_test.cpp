#include "ui/gradient_fill.h"
#include "ui/raster_decoration.h"
#include "ui/soft_glow.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

// Rectangles in failure messages as their place and size.
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " × " << rect.height() << ")";
}

namespace {

// Paints a decoration the way the item does for the screen, one image pixel per unit.
template <typename Decoration> struct Painted : Decoration {
    explicit Painted(QSizeF size) { this->setSize(size); }

    QImage image() const
    {
        const QRectF area = this->drawnArea();
        QImage out(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-area.topLeft());
        this->paint(painter);
        return out;
    }
};

// Channels of two colours agree within a rounding step or two.
::testing::AssertionResult near(QRgb actual, QColor expected)
{
    const QRgb want = expected.rgba();
    const int worst = std::max({ std::abs(qRed(actual) - qRed(want)), std::abs(qGreen(actual) - qGreen(want)),
        std::abs(qBlue(actual) - qBlue(want)), std::abs(qAlpha(actual) - qAlpha(want)) });
    if (worst <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QColor::fromRgba(actual).name(QColor::HexArgb).toStdString()
                                         << " is not " << expected.name(QColor::HexArgb).toStdString();
}

QColor premultiplied(QColor c)
{
    return QColor::fromRgba(qPremultiply(c.rgba()));
}

QColor mix(QColor from, QColor to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
        from.greenF() + (to.greenF() - from.greenF()) * t, from.blueF() + (to.blueF() - from.blueF()) * t);
}

} // namespace

TEST(GradientFill, StopsAreReadFromPairsAndMalformedOnesAreLeftOut)
{
    const QVariantList pairs {
        QVariantList { 0.0, QColor(Qt::white) }, QVariantList { 0.45, QStringLiteral("#9FF0FF") },
        QVariantList { 0.7 }, // no colour
        QVariantList { 0.8, QStringLiteral("no colour") }, QStringLiteral("not a pair"),
        QVariantList { 1.5, QColor(Qt::blue) }, // beyond the end: clamped
    };
    const QGradientStops stops = GradientFill::gradientStops(pairs);
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[0], QGradientStop(0.0, QColor(Qt::white)));
    EXPECT_EQ(stops[1], QGradientStop(0.45, QColor(QStringLiteral("#9FF0FF"))));
    EXPECT_EQ(stops[2], QGradientStop(1.0, QColor(Qt::blue)));
}

TEST(GradientFill, LinearRunsCornerToCornerInsideTheRoundedOutline)
{
    Painted<LinearGradientFill> fill(QSizeF(200, 40));
    fill.setStart(QPointF(0, 0));
    fill.setEnd(QPointF(200, 40));
    fill.setRadius(10);
    fill.setStops({ QVariantList { 0.0, QColor(Qt::white) }, QVariantList { 1.0, QColor("#2AA6FF") } });
    const QImage image = fill.image();

    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the rounded corner is cut away";
    // A pixel's place along the diagonal is its projection on it: the far corner is the last
    // stop, as the design asks ("blue at 1"), whatever the item's proportions.
    const auto along = [](qreal x, qreal y) { return (x * 200 + y * 40) / (200.0 * 200 + 40 * 40); };
    const QColor white(Qt::white), blue("#2AA6FF");
    EXPECT_TRUE(near(image.pixel(196, 36), mix(white, blue, along(196.5, 36.5))));
    EXPECT_TRUE(near(image.pixel(5, 5), mix(white, blue, along(5.5, 5.5))));
    EXPECT_TRUE(near(image.pixel(100, 20), mix(white, blue, along(100.5, 20.5))));
}

TEST(GradientFill, RadialReachesItsLastStopAtTheEllipseAndKeepsItBeyond)
{
    Painted<RadialGradientFill> fill(QSizeF(200, 100));
    fill.setVerticalOffset(-50); // centre on the top edge
    fill.setHorizontalRadius(100);
    fill.setVerticalRadius(50);
    fill.setStops({ QVariantList { 0.0, QColor(Qt::red) }, QVariantList { 1.0, QColor(Qt::blue) } });
    const QImage image = fill.image();

    EXPECT_TRUE(near(image.pixel(100, 0), QColor(Qt::red)));
    // Half way along either radius: half way along the gradient, although the radii differ.
    const QColor middle = QColor::fromRgbF(0.5, 0, 0.5);
    EXPECT_TRUE(near(image.pixel(100, 25), middle));
    EXPECT_TRUE(near(image.pixel(50, 0), middle));
    EXPECT_TRUE(near(image.pixel(100, 99), QColor(Qt::blue)));
    EXPECT_TRUE(near(image.pixel(199, 99), QColor(Qt::blue)));
}

TEST(GradientFill, TranslucentStopsBlendAsPremultipliedColours)
{
    Painted<LinearGradientFill> fill(QSizeF(101, 10));
    fill.setEnd(QPointF(101, 0));
    fill.setStops(
        { QVariantList { 0.0, QColor(255, 255, 255, 0) }, QVariantList { 1.0, QColor(0, 0, 0, 255) } });
    // Half way: half opaque black. Straight colour blending would give a grey.
    EXPECT_TRUE(near(fill.image().pixel(50, 5), premultiplied(QColor(0, 0, 0, 128))));
}

TEST(SoftGlow, ReachesGlowRadiusPlusTheCornerBeyondTheItem)
{
    EXPECT_DOUBLE_EQ(SoftGlow::reach(QSizeF(218, 218), 36, 145), 181);
    // The corner never reaches beyond half the shorter side plus the glow.
    EXPECT_DOUBLE_EQ(SoftGlow::reach(QSizeF(100, 40), 10, 500), 40);
    EXPECT_DOUBLE_EQ(SoftGlow::reach(QSizeF(100, 40), 10, -5), 10);
}

TEST(SoftGlow, FullInTheMiddleNothingAtTheEdgeAndSymmetric)
{
    const QSizeF size(218, 218);
    const auto at = [&](qreal spread, qreal x, qreal y) {
        return SoftGlow::strength(size, 36, spread, 145, { x, y });
    };
    EXPECT_NEAR(at(0.15, 0.5, 0.5), 1.0, 0.05);
    EXPECT_DOUBLE_EQ(at(0.15, 0.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(at(0.15, 0.5, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(at(0.15, 0.2, 0.3), at(0.15, 0.8, 0.7));
    EXPECT_DOUBLE_EQ(at(0.15, 0.2, 0.3), at(0.15, 0.3, 0.2));
    // Falls off towards the edge; a larger spread keeps it strong further out, then fades
    // it faster.
    EXPECT_GT(at(0.15, 0.3, 0.5), at(0.15, 0.2, 0.5));
    EXPECT_GT(at(0.6, 0.35, 0.5), at(0.15, 0.35, 0.5));
    EXPECT_LT(at(0.6, 0.15, 0.5), at(0.15, 0.15, 0.5));
}

TEST(SoftGlow, PaintsItsColourAroundTheItemFadingOutward)
{
    Painted<SoftGlow> glow(QSizeF(100, 100));
    glow.setGlowRadius(30);
    glow.setCornerRadius(80); // a round glow
    glow.setSpread(0.2);
    glow.setColor(QColor(125, 249, 255, 128));
    const QImage image = glow.image();
    ASSERT_EQ(image.size(), QSize(100 + 2 * 110, 100 + 2 * 110));

    const int middle = image.width() / 2;
    EXPECT_TRUE(near(image.pixel(middle, middle), premultiplied(QColor(125, 249, 255, 128))));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, middle)), 0);
    int previous = 256;
    for (int x = middle; x >= 0; x -= 10) {
        const int alpha = qAlpha(image.pixel(x, middle));
        EXPECT_LE(alpha, previous) << x;
        previous = alpha;
    }
}

TEST(RasterDecoration, ShowsOnlyThePaintedPixelsAndOneClearPixelAroundThem)
{
    // Each case: the pixels painted in a 20 × 10 image, and the part of it that is shown.
    const struct {
        const char* what;
        QList<QPoint> painted;
        QRect shown;
    } cases[] = {
        { "nothing painted", {}, QRect() },
        { "one pixel inside", { { 5, 7 } }, QRect(4, 6, 3, 3) },
        { "one pixel in the first corner", { { 0, 0 } }, QRect(0, 0, 2, 2) },
        { "one pixel in the last corner", { { 19, 9 } }, QRect(18, 8, 2, 2) },
        { "two pixels far apart", { { 2, 8 }, { 15, 3 } }, QRect(QPoint(1, 2), QPoint(16, 9)) },
        { "a row across", { { 0, 4 }, { 19, 4 } }, QRect(0, 3, 20, 3) },
    };
    for (const auto& c : cases) {
        QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (QPoint p : c.painted)
            image.setPixel(p, qRgba(0, 0, 0, 1)); // the faintest pixel still shows
        EXPECT_EQ(RasterDecoration::paintedBounds(image), c.shown) << c.what;
    }
}

TEST(RasterDecoration, AGlowIsShownWithoutItsClearMarginAndAFillWhole)
{
    Painted<SoftGlow> glow(QSizeF(218, 218)); // the power button's outer glow
    glow.setGlowRadius(36);
    glow.setCornerRadius(145);
    glow.setSpread(0.15);
    glow.setColor(QColor(180, 140, 255, 64));
    const QImage image = glow.image();
    const QRect shown = RasterDecoration::paintedBounds(image);
    // Three quarters of its square or less: the rest rounds to clear.
    EXPECT_LT(shown.width(), image.width() * 3 / 4);
    EXPECT_EQ(shown.center(), image.rect().center());

    Painted<RadialGradientFill> fill(QSizeF(46, 86));
    fill.setHorizontalRadius(60);
    fill.setVerticalRadius(60);
    fill.setStops({ QVariantList { 0.0, QColor(Qt::red) }, QVariantList { 1.0, QColor(Qt::blue) } });
    EXPECT_EQ(RasterDecoration::paintedBounds(fill.image()), QRect(0, 0, 46, 86));
}
