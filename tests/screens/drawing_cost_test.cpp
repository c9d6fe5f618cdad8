// What the screen asks of the renderer and the QML engine at start: a software renderer (a
// machine without a GPU, or this one under Xvfb) pays for it on every start.
#include "screen_probe.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSet>
#include <QSize>
#include <QtMath>

#include <algorithm>

#include <dlfcn.h>

namespace {

using DrawingCostTest = ScreenFixture;

// The names of the QML documents an engine is asked for.
class DocumentsAskedFor final : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override
    {
        if (type == QmlFile)
            names.insert(url.fileName());
        return url;
    }
    QSet<QString> names;
};

// Mipmaps are generated anew on every start by a software renderer, which cost more than the
// rest of the first frame: every bitmap is decoded at the size it is drawn at instead.
TEST_F(DrawingCostTest, EveryImageInEveryStateIsDecodedAtTheSizeItIsDrawnAtWithoutMipmaps)
{
    const qreal ratio = window().effectiveDevicePixelRatio();
    int checked = 0;
    for (const auto& state : screens().states()) {
        SCOPED_TRACE(state.name.toStdString());
        state.enter();
        // Sheets are built when first opened, and images load after their item exists.
        settleUntil([&] {
            const QList<QObject*> images = itemsOfType("QQuickImage");
            return std::none_of(images.begin(), images.end(), [](QObject* image) {
                return image->property("status").toInt() == 2; // Image.Loading
            });
        });
        for (QObject* image : itemsOfType("QQuickImage")) {
            if (!shown(image) || image->property("source").toUrl().isEmpty())
                continue;
            const auto* item = qobject_cast<QQuickItem*>(image);
            const QSize drawn(qRound(item->width() * ratio), qRound(item->height() * ratio));
            EXPECT_FALSE(image->property("mipmap").toBool())
                << image->property("source").toString().toStdString();
            EXPECT_EQ(image->property("sourceSize").toSize(), drawn)
                << image->property("source").toString().toStdString();
            ++checked;
        }
        state.leave();
        settleUntil([&] { return screens().ui().sheets().openSheet().isEmpty(); });
    }
    EXPECT_GT(checked, 0) << "no image was looked at";
}

// Every document the screen refers to as a type is loaded and compiled before its first frame,
// shown or not: the sheets, which most starts never open, are loaded after it.
TEST(ScreenDocumentsTest, TheSheetsAreLoadedAfterTheFirstFrameNotWithTheScreen)
{
    const QStringList sheets { QStringLiteral("ServerSheet.qml"), QStringLiteral("MenuSheet.qml"),
        QStringLiteral("TarnSheet.qml"), QStringLiteral("SheetEntry.qml") };
    MessageRecorder messages;
    ScreenStates screens;
    DocumentsAskedFor asked;
    screens.ui().engine().addUrlInterceptor(&asked);
    const auto state = [&](const char* name) {
        const auto& states = screens.states();
        return *std::find_if(
            states.begin(), states.end(), [&](const auto& s) { return s.name == QLatin1String(name); });
    };
    state("03-main-disconnected").enter();
    ASSERT_TRUE(screens.ui().load());
    EXPECT_TRUE(asked.names.contains(QStringLiteral("MainBody.qml"))) << "the body shown";
    for (const QString& document : sheets) {
        EXPECT_FALSE(asked.names.contains(document)) << document.toStdString();
    }

    // Once the first frame is drawn, they are loaded in the background, ready to open.
    screens.ui().window()->show();
    settleUntil([&] {
        return std::all_of(sheets.begin(), sheets.end(),
            [&](const QString& document) { return asked.names.contains(document); });
    });
    for (const QString& document : sheets) {
        EXPECT_TRUE(asked.names.contains(document)) << document.toStdString();
    }
    EXPECT_EQ(messages.take(), QStringList());
    screens.ui().engine().removeUrlInterceptor(&asked);
}

// The screen draws every control itself: it builds on the bare templates, and no style's
// plugin, helper library and QML are loaded for it to replace.
TEST_F(DrawingCostTest, NoControlsStyleIsLoadedForTheScreen)
{
    for (const auto& state : screens().states()) {
        state.enter();
        state.leave();
    }
    EXPECT_GE(qmlTypeId("QtQuick.Templates", 6, 0, "AbstractButton"), 0) << "the templates are in use";
    // Every style Qt ships is a plugin built on the Quick Controls library, loaded with the
    // style's import whether or not one of its controls is used.
    EXPECT_EQ(dlopen("libQt6QuickControls2.so.6", RTLD_NOLOAD | RTLD_LAZY), nullptr)
        << "a controls style was loaded";
}

} // namespace
