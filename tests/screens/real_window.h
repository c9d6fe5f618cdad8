#pragma once

// The real window on a real display (the tests run under an Xvfb of their own): clicks and keys
// go through the window system's input path, transitions run on real timers, and what counts
// is what the window then shows, read back from its own picture.
#include "screen_probe.h"

#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <QtMath>

enum class Sheet { Servers, Menu };

class RealWindowFixture : public ScreenFixture {
protected:
    RealWindowFixture()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            throw std::runtime_error("needs a real display (the test runs under its own Xvfb)");
        state(QStringLiteral("03-main-disconnected")).enter();
        settleUntil([this] { return item("serverCard") && item("menuButton"); });
        window().requestActivate();
        settleUntil([this] { return window().isExposed() && window().isActive(); });
        m_pageCorner = pixel(QPointF(4, 4));
    }

    QQuickItem* item(const char* name) { return qobject_cast<QQuickItem*>(one(QString::fromLatin1(name))); }
    static const char* objectNameOf(Sheet sheet)
    {
        return sheet == Sheet::Servers ? "serverSheet" : "menuSheet";
    }

    // What the sheet draws as its panel, in the window's coordinates; empty when not built.
    QRectF panel(Sheet sheet)
    {
        QObject* popup = one(QString::fromLatin1(objectNameOf(sheet)));
        auto* background = popup ? popup->property("background").value<QQuickItem*>() : nullptr;
        if (!background)
            return {};
        return background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
    }

    static QRectF sceneBox(QQuickItem* item)
    {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
    QColor pixel(QPointF logical)
    {
        const QImage picture = window().grabWindow();
        const qreal ratio = window().effectiveDevicePixelRatio();
        return picture.pixelColor(qFloor(logical.x() * ratio), qFloor(logical.y() * ratio));
    }

    void click(QPointF at) { QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier, at.toPoint()); }
    void clickCentreOf(QQuickItem* target)
    {
        ASSERT_NE(target, nullptr);
        click(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
    }

    // Risen and settled: the panel's bottom edge on the window's, its whole width and height in
    // the window, and the window's picture showing the sheet's own colour just inside its
    // bottom-left corner (where no entry is drawn).
    bool standsOnScreen(Sheet sheet)
    {
        const QRectF box = panel(sheet);
        const QRectF inside(QPointF(0, 0), QSizeF(window().width(), window().height()));
        if (box.isEmpty() || !inside.contains(box) || qAbs(box.bottom() - inside.bottom()) > 0.5
            || box.height() < 120)
            return false;
        return pixel(box.bottomLeft() + QPointF(6, -6)) == m_sheetColour;
    }
    void expectOnScreen(Sheet sheet, const std::string& why)
    {
        const bool risen = settleUntil([&] { return standsOnScreen(sheet); });
        EXPECT_TRUE(risen) << why << ": the " << objectNameOf(sheet) << " is not on screen; its panel is at "
                           << panel(sheet).y() << " of " << window().height() << ", " << panel(sheet).height()
                           << " tall";
    }
    // Gone, and nothing dims the screen any more.
    void expectClosed(Sheet sheet, const std::string& why)
    {
        const bool closed = settleUntil([&] {
            QObject* popup = one(QString::fromLatin1(objectNameOf(sheet)));
            return (!popup || !popup->property("visible").toBool()) && pixel(QPointF(4, 4)) == m_pageCorner;
        });
        EXPECT_TRUE(closed) << why << ": the " << objectNameOf(sheet) << " did not close";
        EXPECT_TRUE(screens().ui().sheets().openSheet().isEmpty()) << why;
    }

    void open(Sheet sheet) { clickCentreOf(item(sheet == Sheet::Servers ? "serverCard" : "menuButton")); }
    // The first entry below the sheet's heading (the automatic choice, or the refresh entry).
    void chooseAnEntry(Sheet sheet)
    {
        QObject* popup = one(QString::fromLatin1(objectNameOf(sheet)));
        auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
        ASSERT_NE(content, nullptr);
        const QList<QObject*> buttons = itemsOfType("QQuickAbstractButton");
        const auto entry = std::find_if(buttons.begin(), buttons.end(), [&](QObject* button) {
            return content->isAncestorOf(qobject_cast<QQuickItem*>(button)) && shown(button);
        });
        ASSERT_NE(entry, buttons.end()) << "no entry in the " << objectNameOf(sheet);
        clickCentreOf(qobject_cast<QQuickItem*>(*entry));
    }

    QColor m_pageCorner;
    const QColor m_sheetColour { 0x16, 0x13, 0x4A };
};
