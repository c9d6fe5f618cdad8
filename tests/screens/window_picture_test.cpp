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
