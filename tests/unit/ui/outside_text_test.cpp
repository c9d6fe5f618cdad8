/*
 * Checks how text from outside is made fit to show: control and direction characters go, line
 * breaks are folded or limited, and length is bounded. Names end up on one line, while
 * announcements may keep a few.
 */
#include "ui/outside_text.h"

#include "core/input_limits.h"

#include <gtest/gtest.h>

namespace {
// An invisible pair that isolates the text between them, so a right-to-left name cannot reorder
// what stands next to it.
const QString kFsi = QStringLiteral("\u2068");
const QString kPdi = QStringLiteral("\u2069");
} // namespace

TEST(OutsideText, NamesLoseControlsAndKeepRightToLeftTextToThemselves)
{
    struct Case {
        const char* what;
        QString raw;
        QString shown;
    };
    // Breaks and tabs become spaces, with "\r\n" giving just one, and other controls vanish. Of an
    // escape sequence only the escape character goes, so "[31m" stays as text. Isolates are added
    // only where right-to-left letters remain: the override before "gnp.exe" is dropped and the
    // result is not wrapped.
    const Case cases[] = {
        { "plain", QStringLiteral("🇩🇪 Германия #1"), QStringLiteral("🇩🇪 Германия #1") },
        { "line breaks and tabs", QStringLiteral("A\nB\r\nC\tD\u2028E"), QStringLiteral("A B C D E") },
        { "control characters", QStringLiteral("A\u0000\u0007\u001b[31m\u007f\u0085\u009bB"),
            QStringLiteral("A[31m B") },
        { "right-to-left override", QStringLiteral("\u202Egnp.exe"), QStringLiteral("gnp.exe") },
        { "isolates and embeddings",
            QStringLiteral("\u2066a\u2067b\u2068c\u2069d\u202Ae\u202Bf\u202Cg\u202Dh"),
            QStringLiteral("abcdefgh") },
        { "Arabic", QStringLiteral("سيرفر 1"), kFsi + QStringLiteral("سيرفر 1") + kPdi },
        { "Hebrew with an override", QStringLiteral("\u202Eשרת"), kFsi + QStringLiteral("שרת") + kPdi },
        { "only controls", QStringLiteral("\n\u0001"), QString() },
        { "edge spaces", QStringLiteral("  A  "), QStringLiteral("A") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(outsidetext::name(c.raw), c.shown) << c.what;
}

TEST(OutsideText, LengthsAreCutAtTheBoundAndNeverInsideACharacter)
{
    constexpr qsizetype kMax = limits::kDisplayedNameChars;
    const QString ellipsis = QStringLiteral("…");
    const QString flag = QStringLiteral("🇩🇪"); // four UTF-16 units, one character
    struct Case {
        const char* what;
        QString raw;
        QString shown;
    };
    // The bound counts UTF-16 units of cleaned text, and the ellipsis comes on top of it. In the
    // flag row two units are still free but the flag needs four, so it is dropped whole instead of
    // leaving half of it. The last row shows that controls are removed before counting; otherwise
    // its letters would be cut.
    const Case cases[] = {
        { "just under", QString(kMax - 1, u'a'), QString(kMax - 1, u'a') },
        { "at the bound", QString(kMax, u'a'), QString(kMax, u'a') },
        { "just over", QString(kMax + 1, u'a'), QString(kMax, u'a') + ellipsis },
        { "a million", QString(1'000'000, u'a'), QString(kMax, u'a') + ellipsis },
        { "a flag across the bound", QString(kMax - 2, u'a') + flag + QStringLiteral("b"),
            QString(kMax - 2, u'a') + ellipsis },
        { "controls do not count", QString(kMax, u'\u0001') + QString(kMax, u'a'), QString(kMax, u'a') },
    };
    for (const Case& c : cases)
        EXPECT_EQ(outsidetext::name(c.raw), c.shown) << c.what;
}

TEST(OutsideText, AnnouncementsKeepAFewLinesAndABoundedLength)
{
    constexpr qsizetype kMax = limits::kDisplayedAnnouncementChars;
    QString manyLines;
    for (int i = 0; i < 1000; ++i)
        manyLines += QStringLiteral("l\n");
    const QString shown = outsidetext::announcement(manyLines);
    // N lines have N - 1 breaks between them, so the last kept line must not end in one.
    EXPECT_EQ(shown.count(u'\n'), limits::kAnnouncementLines - 1);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("l\nl\n")));

    // Unlike in a name, the break survives here, with "\r\n" reduced to a single "\n".
    EXPECT_EQ(outsidetext::announcement(QStringLiteral("Оплатите\r\nдо 1 мая\u202E!")),
        QStringLiteral("Оплатите\nдо 1 мая!"));
    EXPECT_EQ(outsidetext::announcement(QString(kMax, u'x')), QString(kMax, u'x'));
    EXPECT_EQ(outsidetext::announcement(QString(70'000, u'x')), QString(kMax, u'x') + QStringLiteral("…"));
}
