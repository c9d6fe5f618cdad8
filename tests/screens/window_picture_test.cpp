// What the window draws, compared between states.
#include "real_window.h"

namespace {

using WindowPictureTest = RealWindowFixture;

// The largest difference of one colour channel between two pictures of one size (a glyph's
// edge may come out a shade apart between two drawings of the same thing; a moved card does
// not); 255 when the sizes differ.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({ largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                std::abs(p.blue() - q.blue()) });
        }
    }
    return largest;
}

// The speeds appear under the status when the tunnel comes up: the cards below must not move,
// in the layout or in the picture.
TEST_F(WindowPictureTest, TheCardsStayPutWhenTheSpeedLineAppears)
{
    const char* const cards[] = { "serverCard", "balanceCard", "ruDirectCard" };
    struct Seen {
        std::vector<QRectF> boxes;
        QImage picture;
    };
    const auto look = [&](const char* stateName, bool speedShown) {
        state(QString::fromLatin1(stateName)).enter();
        EXPECT_TRUE(settleUntil([&] { return shown(one(QStringLiteral("speedLine"))) == speedShown; }));
        QTest::qWait(300); // a frame or two for the new layout to be drawn
        Seen seen { {}, window().grabWindow() };
        for (const char* card : cards)
            seen.boxes.push_back(sceneBox(item(card)));
        return seen;
    };
    const Seen disconnected = look("03-main-disconnected", false);
    const Seen connected = look("05-main-connected-speed", true);
    const qreal ratio = window().effectiveDevicePixelRatio();
    for (size_t i = 0; i < std::size(cards); ++i) {
        SCOPED_TRACE(cards[i]);
        const QRectF box = disconnected.boxes[i];
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(connected.boxes[i], box) << "moved from y " << box.y() << " to " << connected.boxes[i].y();
        const QRect pixels = QRectF(box.topLeft() * ratio, box.size() * ratio).toRect();
        EXPECT_LE(largestDifference(connected.picture.copy(pixels), disconnected.picture.copy(pixels)), 8)
            << "the card's place is drawn differently";
    }
    EXPECT_EQ(m_messages.take(), QStringList());
}

} // namespace

namespace {

// Pixels of the picture inside the box that are drawn in the given colour, give or take the
// shades of a glyph's edge.
int pixelsOfColour(const QImage& picture, QRectF logicalBox, qreal ratio, QColor colour)
{
    int count = 0;
    const QRect box(qFloor(logicalBox.left() * ratio), qFloor(logicalBox.top() * ratio),
        qCeil(logicalBox.width() * ratio), qCeil(logicalBox.height() * ratio));
    for (int y = box.top(); y <= box.bottom() && y < picture.height(); ++y) {
        for (int x = box.left(); x <= box.right() && x < picture.width(); ++x) {
            const QColor p = picture.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) < 24 && std::abs(p.green() - colour.green()) < 24
                && std::abs(p.blue() - colour.blue()) < 24)
                ++count;
        }
    }
    return count;
}

// The kill switch holds the network after the ladder gave up: the status line says so in red
// where "Отключено" stood in grey, the power button reads "СТОП", and a click on it is the off.
TEST_F(WindowPictureTest, WhileTheKillSwitchBlocksTheLineSaysSoInRedAndTheButtonsClickIsTheOff)
{
    const QColor danger(0xFF, 0x5A, 0x7A);
    const auto redInStatusLine = [&] {
        QTest::qWait(300); // a frame or two for the new state to be drawn
        return pixelsOfColour(window().grabWindow(), sceneBox(item("statusLine")),
            window().effectiveDevicePixelRatio(), danger);
    };
    state(QStringLiteral("03-main-disconnected")).enter();
    EXPECT_EQ(redInStatusLine(), 0) << "off is grey";

    state(QStringLiteral("21-main-blocked")).enter();
    QObject* power = item("powerButton");
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(settleUntil([&] { return power->property("label").toString() == QStringLiteral("СТОП"); }));
    EXPECT_FALSE(power->property("isOn").toBool()) << "not lit: nothing is connected";
    EXPECT_GT(redInStatusLine(), 20) << "the blocked line is drawn in red";
    const QList<QObject*> texts = itemsOfType("QQuickText");
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](QObject* text) {
        return item("statusLine")->isAncestorOf(qobject_cast<QQuickItem*>(text))
            && text->property("text").toString()
            == QStringLiteral("Интернет заблокирован до\u00A0подключения VPN");
    }));

    screens().vpn().calls.clear();
    clickCentreOf(qobject_cast<QQuickItem*>(power));
    EXPECT_TRUE(settleUntil([&] { return !screens().vpn().calls.isEmpty(); }));
    EXPECT_TRUE(screens().vpn().calls.value(0).startsWith(QStringLiteral("disconnect@")))
        << screens().vpn().calls.join(QLatin1Char(' ')).toStdString();
    screens().settle();
    EXPECT_EQ(m_messages.take(), QStringList());
}

} // namespace
