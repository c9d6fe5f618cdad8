// The reference for the start-up figures: the smallest Qt Quick window, on the same toolkit,
// renderer and window size as the app's, with one line of text so the first frame draws glyphs.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        Window { width: 480; height: 880; visible: true; color: "#0B0A2A"
                 Text { anchors.centerIn: parent; text: "TARN VPN"; color: "white" } }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
