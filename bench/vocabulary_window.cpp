// The fair reference for the start-up and memory figures: a Qt Quick window that draws what
// the home screen draws, on the same toolkit, renderer and window size, with none of the
// program's code: text in the five weights of the bundled face, rounded rectangles with
// borders (cards, a round button with a ring), images the size of the logo and the icons, and
// one gradient image filling the window. Whatever the app costs beyond this is its own share.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickImageProvider>
#include <QRadialGradient>

namespace {

// Images painted on the processor, as the app paints its glows and its rendered logos.
class PaintedImages final : public QQuickImageProvider {
public:
    // The Image type makes Qt Quick call requestImage rather than the pixmap or texture variant.
    PaintedImages()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override
    {
        const int side = id == QLatin1String("logo") ? 256 : 48;
        // Only the gradient follows the requested size. An item without a size yet can ask for 0
        // or less, and an image that small would be null and could not be painted, so each side is
        // raised to at least 1: 0 x 860 becomes 1 x 860. The other two ignore the request, which
        // the QML sets to the same 256 and 48.
        const QSize wanted
            = id == QLatin1String("gradient") ? requested.expandedTo(QSize(1, 1)) : QSize(side, side);
        QImage image(wanted, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and both drawings leave parts of it uncovered or
        // blend with what is there.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (id == QLatin1String("gradient")) {
            // Centred a quarter of the way down. At 460 x 860 that is the point (230, 215) with a
            // radius of 414, so the glow has faded out by y = 629 and the rest shows the window's
            // own colour.
            QRadialGradient glow(QPointF(wanted.width() / 2.0, wanted.height() / 4.0), wanted.width() * 0.9);
            glow.setColorAt(0, QColor(0x6C, 0x4D, 0xF6, 160));
            // The window's background colour at zero alpha, so that the glow ends without a
            // visible edge.
            glow.setColorAt(1, QColor(0x0B, 0x0A, 0x2A, 0));
            painter.fillRect(image.rect(), glow);
        } else {
            QLinearGradient fill(0, 0, side, side);
            fill.setColorAt(0, QColor(0x8E, 0x7C, 0xFF));
            fill.setColorAt(1, QColor(0x3B, 0x2A, 0xB8));
            painter.setBrush(fill);
            // The pen straddles the outline, so half its width falls outside the ellipse. At side
            // 48 the pen is 3 wide and the ellipse starts at 6, so the stroke reaches out to 4.5
            // and is not clipped; at 256 the figures are 16, 32 and 24.
            painter.setPen(QPen(Qt::white, side / 16.0));
            painter.drawEllipse(QRectF(side / 8.0, side / 8.0, side * 0.75, side * 0.75));
        }
        *size = wanted;
        return image;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Needs the application object and comes before the QML, which names the family and uses all
    // five weights; its DemiBold is the SemiBold file.
    for (const char* weight : { "Regular", "Medium", "SemiBold", "Bold", "Black" })
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Inter-%1.otf").arg(QLatin1String(weight)));
    QQmlApplicationEngine engine;
    engine.addImageProvider(QStringLiteral("painted"), new PaintedImages);
    // The four icons share one source and source size, so Qt Quick's image cache can serve them
    // from one painting. The gradient's source size is bound to its item, so a resized window asks
    // for a new image.
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 460; height: 860; visible: true; color: "#0B0A2A"
            component Card: Rectangle {
                width: 400; height: 72; radius: 18; color: "#1A1740"; border.width: 1; border.color: "#3A3570"
                property alias title: title.text
                property alias detail: detail.text
                Image { x: 16; anchors.verticalCenter: parent.verticalCenter; width: 24; height: 24
                        source: "image://painted/icon"; sourceSize.width: 48; sourceSize.height: 48 }
                Text { id: title; x: 52; y: 14; color: "white"; font { family: "Inter"; weight: Font.DemiBold; pixelSize: 16 } }
                Text { id: detail; x: 52; y: 38; color: "#A9A3D9"; font { family: "Inter"; weight: Font.Normal; pixelSize: 13 } }
            }
            Image { anchors.fill: parent; source: "image://painted/gradient"
                    sourceSize.width: width; sourceSize.height: height }
            Column {
                x: 30; y: 24; spacing: 14
                Row {
                    spacing: 10
                    Image { width: 40; height: 40; source: "image://painted/logo"; sourceSize.width: 256; sourceSize.height: 256 }
                    Text { text: "TARN VPN"; color: "white"; anchors.verticalCenter: parent.verticalCenter
                           font { family: "Inter"; weight: Font.Black; pixelSize: 22 } }
                }
                Item { width: 400; height: 200
                    Rectangle { anchors.centerIn: parent; width: 168; height: 168; radius: 84; color: "#241F5C"
                                border.width: 3; border.color: "#B38E7CFF"
                        Image { anchors.centerIn: parent; width: 56; height: 56; source: "image://painted/icon"
                                sourceSize.width: 48; sourceSize.height: 48 }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; y: 124; text: "Подключить"
                               color: "white"; font { family: "Inter"; weight: Font.Black; pixelSize: 15 } } } }
                Text { width: 400; horizontalAlignment: Text.AlignHCenter; text: "Не подключено"; color: "#A9A3D9"
                       font { family: "Inter"; weight: Font.Medium; pixelSize: 15 } }
                Card { title: "Нидерланды"; detail: "Сервер выбран автоматически" }
                Card { title: "Баланс: 30 дней"; detail: "Оплачено до 17 января" }
                Card { title: "Российские сайты напрямую"; detail: "Без VPN"
                    Rectangle { anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                                width: 44; height: 26; radius: 13; color: "#6C4DF6"; border.width: 1; border.color: "#8E7CFF"
                        Rectangle { x: 20; y: 3; width: 20; height: 20; radius: 10; color: "white" } } }
                Text { text: "Продлить подписку"; color: "#8E7CFF"; font { family: "Inter"; weight: Font.Bold; pixelSize: 15 } }
            }
        }
    )");
    // loadData returns nothing, so a missing root object is the sign that the QML failed. Without
    // this exit the event loop would run on with no window to close.
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
