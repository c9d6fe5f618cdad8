// The sheets as a person uses them, again and again, by every way there is to close them.
#include "real_window.h"

namespace {

using WindowJourneyTest = RealWindowFixture;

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
