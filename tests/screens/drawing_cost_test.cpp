// What the screen asks of the renderer and the QML engine at start: a software renderer (a
// machine without a GPU, or this one under Xvfb) pays for it on every start.
#include "screen_probe.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QSize>
#include <QtMath>

#include <algorithm>

#include <dlfcn.h>

namespace {

using DrawingCostTest = ScreenFixture;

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
