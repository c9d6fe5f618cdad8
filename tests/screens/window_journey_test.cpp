// The real window on a real display, used as a person uses it: clicks and keys go through the
// window system's input path, the sheets' transitions run on real timers, and what counts is
// what the window then shows, read back from its own picture.
#include "screen_probe.h"

#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <QtMath>

namespace {

enum class Sheet { Servers, Menu };

class WindowJourneyTest : public ScreenFixture {
protected:
    WindowJourneyTest()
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
    static const char* objectNameOf(Sheet sheet) { return sheet == Sheet::Servers ? "serverSheet" : "menuSheet"; }

    // What the sheet draws as its panel, in the window's coordinates; empty when not built.
    QRectF panel(Sheet sheet)
    {
        QObject* popup = one(QString::fromLatin1(objectNameOf(sheet)));
        auto* background = popup ? popup->property("background").value<QQuickItem*>() : nullptr;
        if (!background)
            return {};
        return background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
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
                           << panel(sheet).y() << " of " << window().height() << ", "
                           << panel(sheet).height() << " tall";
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

// Every way a sheet is closed, then opened again, three rounds: a sheet that opens only once
// per run shows the dimmed screen from the second opening on.
TEST_F(WindowJourneyTest, EachSheetOpensAgainAfterEveryWayOfClosingIt)
{
    const struct Path {
        const char* name;
        std::function<void(Sheet)> close;
    } paths[] = {
        { "an entry", [this](Sheet s) { chooseAnEntry(s); } },
        { "Esc", [this](Sheet) { QTest::keyClick(&window(), Qt::Key_Escape); } },
        { "a tap outside", [this](Sheet) { click(QPointF(window().width() / 2.0, 30)); } },
    };
    for (const Sheet sheet : { Sheet::Servers, Sheet::Menu }) {
        for (int round = 1; round <= 3; ++round) {
            for (const Path& path : paths) {
                const std::string why = std::string(objectNameOf(sheet)) + ", round " + std::to_string(round)
                    + ", before closing by " + path.name;
                if (sheet == Sheet::Menu && std::string(path.name) == "an entry")
                    screens().desktop().opened.clear(); // its first entry refreshes: harmless here
                open(sheet);
                expectOnScreen(sheet, why);
                path.close(sheet);
                expectClosed(sheet, why);
                screens().settle();
            }
        }
    }
    EXPECT_EQ(m_messages.take(), QStringList());
}

// The program asks for a sheet while one is still sinking away or while the other is up.
TEST_F(WindowJourneyTest, ASheetAskedForWhileAnotherClosesOrStandsComesUp)
{
    for (int round = 1; round <= 3; ++round) {
        const std::string why = "round " + std::to_string(round);
        open(Sheet::Servers);
        expectOnScreen(Sheet::Servers, why);
        QTest::keyClick(&window(), Qt::Key_Escape);
        screens().ui().controller().pickServer(); // while its exit is running
        expectOnScreen(Sheet::Servers, why + ", asked for again while closing");

        screens().ui().controller().openMenu(); // one sheet opened from the other
        expectOnScreen(Sheet::Menu, why + ", the menu over the picker");
        EXPECT_FALSE(standsOnScreen(Sheet::Servers)) << why;
        screens().ui().controller().pickServer();
        expectOnScreen(Sheet::Servers, why + ", the picker over the menu");
        click(QPointF(window().width() / 2.0, 30));
        expectClosed(Sheet::Servers, why);
        expectClosed(Sheet::Menu, why);
        screens().settle();
    }
    EXPECT_EQ(m_messages.take(), QStringList());
}

} // namespace
