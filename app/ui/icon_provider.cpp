/*
 * Turns an image id into a square picture of an icon. requestImage() splits the id into a name and
 * a colour, svg() finds the name in a fixed table of path strings and wraps the path in a small
 * SVG document, and a renderer scales that document to the requested side. Nothing is kept between
 * requests except the table.
 */
#include "ui/icon_provider.h"

#include <QPainter>
#include <QSvgRenderer>

#include <map>

namespace {

// 24 × 24 drawings, stroked with round ends; `fill` marks the ones drawn as solid shapes.
struct IconShape {
    const char* path;
    bool fill = false;
};

// Built on the first call and only read afterwards, so image requests from several threads can
// share it; C++ initialises a static local just once.
const std::map<QString, IconShape>& icons()
{
    static const std::map<QString, IconShape> table {
        { QStringLiteral("power"), { "M12 2.8v8.4M6.1 5.9a8.6 8.6 0 1 0 11.8 0" } },
        { QStringLiteral("globe"),
            { "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18M3.4 9.2h17.2M3.4 14.8h17.2"
              "M12 3c-2.9 2.6-4.1 5.6-4.1 9s1.2 6.4 4.1 9M12 3c2.9 2.6 4.1 5.6 4.1 9s-1.2 6.4-4.1 9" } },
        // A quarter of a ring, turned round and round while something is under way.
        { QStringLiteral("progress"), { "M12 3a9 9 0 0 1 9 9" } },
        { QStringLiteral("chevron"), { "M9.5 5.5l6.5 6.5-6.5 6.5" } },
        { QStringLiteral("wallet"),
            { "M3.5 7.5a2.5 2.5 0 0 1 2.5-2.5h11a1.5 1.5 0 0 1 1.5 1.5v1.5M3.5 7.5V18a2 2 0 0 0 2 "
              "2h13a1.5 1.5 0 0 0 1.5-1.5v-9A1.5 1.5 0 0 0 18.5 8H6a2.5 2.5 0 0 1-2.5-2.5"
              "M16 12.2h4v3.6h-4a1.8 1.8 0 0 1 0-3.6z" } },
        { QStringLiteral("refresh"), { "M20.2 12a8.2 8.2 0 1 1-2.4-5.8M20.5 3.5v4.8h-4.8" } },
        { QStringLiteral("send"), { "M21.5 2.5 10.8 13.2M21.5 2.5l-6.8 19-3.9-8.3-8.3-3.9z" } },
        { QStringLiteral("clipboard"),
            { "M15.5 4.5h1.8a1.7 1.7 0 0 1 1.7 1.7v13.1a1.7 1.7 0 0 1-1.7 1.7H6.7A1.7 1.7 0 0 1 5 "
              "19.3V6.2a1.7 1.7 0 0 1 1.7-1.7h1.8M9.5 3h5a1 1 0 0 1 1 1v1a1 1 0 0 1-1 1h-5a1 1 0 0 1-1-1V4a1 "
              "1 0 0 1 1-1M8.5 11h7M8.5 15h5" } },
        { QStringLiteral("trash"),
            { "M3.5 6.5h17M9 6.5V4.2a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2.3M18.5 6.5l-.8 12.7a2 2 0 0 "
              "1-2 1.8H8.3a2 2 0 0 1-2-1.8L5.5 6.5M10 11v5.5M14 11v5.5" } },
        // A door with an arrow going in: starting when the user signs in.
        { QStringLiteral("login"),
            { "M14 3.5h4a2 2 0 0 1 2 2v13a2 2 0 0 1-2 2h-4M3.5 12h11M10.5 7.5 15 12l-4.5 4.5" } },
        // A padlock: nothing leaves without the tunnel.
        { QStringLiteral("lock"),
            { "M6.5 10.5h11a1.5 1.5 0 0 1 1.5 1.5v7a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 5 19v-7a1.5 "
              "1.5 0 0 1 1.5-1.5zM8 10.5v-3a4 4 0 0 1 8 0v3M12 14.5v2.5" } },
        // A box with a lid: the packed logs.
        { QStringLiteral("archive"),
            { "M3.5 4.5h17v4h-17zM5 8.5v10a1.5 1.5 0 0 0 1.5 1.5h11a1.5 1.5 0 0 0 1.5-1.5v-10M10 12.5h4" } },
        { QStringLiteral("dots"),
            { "M12 3.2a2 2 0 1 0 0 4a2 2 0 1 0 0-4M12 10a2 2 0 1 0 0 4a2 2 0 1 0 0-4M12 16.8a2 2 0 1 "
              "0 0 4a2 2 0 1 0 0-4",
                true } },
    };
    return table;
}

} // namespace

IconProvider::IconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QByteArray IconProvider::svg(const QString& name, const QString& rgb)
{
    const auto found = icons().find(name);
    if (found == icons().end())
        return {};
    // The id leaves out the #, which would begin a fragment in a URL.
    const QByteArray colour = "#" + rgb.toLatin1();
    // The stroke width is in drawing units: at 48 pixels the 24-unit box doubles, so the line is 4
    // pixels wide.
    const QByteArray paint = found->second.fill ? "fill=\"" + colour + "\" stroke=\"none\""
                                                : "fill=\"none\" stroke=\"" + colour
            + "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path " + paint + " d=\""
        + found->second.path + "\"/></svg>";
}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // For example, power/ff8800 gives the name power and the colour ff8800.
    const QString name = id.section(QLatin1Char('/'), 0, 0);
    const QString rgb = id.section(QLatin1Char('/'), 1, 1);
    // The longer side wins, so the icon stays square: 32 × 20 gives 32. A request without a size,
    // or with a side of zero, gives 24.
    const int side = requestedSize.isValid() && !requestedSize.isEmpty()
        ? qMax(requestedSize.width(), requestedSize.height())
        : 24;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels and the painter only blends over them, so they must
    // be cleared first.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg(name, rgb));
    // An unknown name yields an empty drawing, which the renderer doesn't accept; painting is
    // skipped and the caller gets a fully transparent image.
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    // Reports the size really made, which can differ from the request: 32 × 20 comes back as 32 ×
    // 32.
    if (size)
        *size = image.size();
    return image;
}
