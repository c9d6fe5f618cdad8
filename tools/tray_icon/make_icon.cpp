// Renders an SVG into a Windows icon file with one PNG image per size (the form Windows
// reads since Vista, and windres packs as is). The sizes the tray and the title bar show draw
// only the element "mark" when the SVG has one, scaled to fill the square: a soft halo around
// a logo is only a blur at a few pixels, and the mark itself gains the room.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

const int kSizes[] = { 16, 24, 32, 48, 64, 128, 256 };
const int kWholeFrom = 64;
const QString kMark = QStringLiteral("mark");

QByteArray renderPng(QSvgRenderer& svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (size < kWholeFrom && svg.elementExists(kMark))
        svg.render(&painter, kMark, QRectF(0, 0, size, size));
    else
        svg.render(&painter);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

template <typename T> void put(QByteArray& out, T value)
{
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof(little));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-icon SOURCE.svg OUTPUT.ico\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "make-icon: cannot read %s\n", argv[1]);
        return 1;
    }

    const int count = int(std::size(kSizes));
    QByteArray header, images;
    put<quint16>(header, 0); // reserved
    put<quint16>(header, 1); // icon
    put<quint16>(header, quint16(count));
    quint32 offset = 6 + 16 * count;
    for (const int size : kSizes) {
        const QByteArray png = renderPng(svg, size);
        header.append(char(size == 256 ? 0 : size)); // 0 stands for 256
        header.append(char(size == 256 ? 0 : size));
        header.append(char(0)); // no palette
        header.append(char(0));
        put<quint16>(header, 1); // planes
        put<quint16>(header, 32); // bits per pixel
        put<quint32>(header, quint32(png.size()));
        put<quint32>(header, offset);
        offset += quint32(png.size());
        images += png;
    }

    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(header + images) != header.size() + images.size()) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
