/*
 * Fixes which characters count as space and how UTF-8 is decoded. Trimming and splitting use
 * separate sets that differ on U+0085, and the lenient and strict decoders part ways on malformed
 * bytes.
 */
#include "core/text.h"

#include <gtest/gtest.h>

TEST(Text, TrimAndSplitSetsDifferOnNextLineAndAgreeOnByteOrderMark)
{
    // U+0085 is trimmed from the ends but does not separate pieces, so "a", U+0085, "b" stays a
    // single piece.
    const QString nel = QString(QChar(0x0085));
    EXPECT_TRUE(text::isTrimSpace(QChar(0x0085)));
    EXPECT_FALSE(text::isSplitSpace(QChar(0x0085)));
    EXPECT_EQ(text::trimmed(nel + "a" + nel), QStringLiteral("a"));
    EXPECT_EQ(
        text::splitOnSpace(QStringLiteral("a") + nel + "b"), QStringList { QStringLiteral("a") + nel + "b" });

    const QString bom = QString(QChar(0xFEFF));
    EXPECT_EQ(text::trimmed(bom + " x\t"), QStringLiteral("x"));
    EXPECT_EQ(text::splitOnSpace(QStringLiteral("a") + bom + "b"), (QStringList { "a", "b" }));
}

TEST(Text, EveryListedSpaceCharacter)
{
    const char16_t both[] = { 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
        0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF };
    for (char16_t c : both) {
        EXPECT_TRUE(text::isTrimSpace(QChar(c))) << int(c);
        EXPECT_TRUE(text::isSplitSpace(QChar(c))) << int(c);
    }
    // Several of these border the accepted ones: 0x08 and 0x0E enclose the range 0x09 to 0x0D, and
    // 0x200B follows 0x200A.
    const char16_t neither[] = { 0x08, 0x0E, 0x1F, 0x200B, 0x180E, 'a', 0x2060 };
    for (char16_t c : neither) {
        EXPECT_FALSE(text::isTrimSpace(QChar(c))) << int(c);
        EXPECT_FALSE(text::isSplitSpace(QChar(c))) << int(c);
    }
}

TEST(Text, SplitDropsEmptyPiecesAndKeepsOrder)
{
    EXPECT_EQ(text::splitOnSpace(QStringLiteral("  a \n\n b\u3000c  ")), (QStringList { "a", "b", "c" }));
    // Input made only of spaces gives an empty list, not a list with one empty string.
    EXPECT_TRUE(text::splitOnSpace(QStringLiteral(" \t ")).isEmpty());
    EXPECT_TRUE(text::splitOnSpace(QString()).isEmpty());
    EXPECT_EQ(text::trimmed(QStringLiteral(" \t ")), QString());
}

TEST(Text, Utf8LenientReplacesAndStrictRefuses)
{
    const QByteArray good = QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"); // Привет
    EXPECT_EQ(text::decodeUtf8Lenient(good), QStringLiteral("Привет"));
    EXPECT_EQ(text::decodeUtf8Strict(good), QStringLiteral("Привет"));

    // The literal is split because a hex escape swallows every hex digit after it, and "b" is one.
    // The byte 0xFF never occurs in UTF-8, and only it is replaced.
    const QByteArray bad = QByteArray("a\xFF"
                                      "b");
    EXPECT_EQ(text::decodeUtf8Lenient(bad), QStringLiteral("a\uFFFDb"));
    EXPECT_FALSE(text::decodeUtf8Strict(bad).has_value());

    // 0xD0 opens a two-byte character whose second byte is missing; the cut-off rest becomes one
    // replacement character.
    const QByteArray truncated = QByteArray("x\xD0");
    EXPECT_EQ(text::decodeUtf8Lenient(truncated), QStringLiteral("x\uFFFD"));
    EXPECT_FALSE(text::decodeUtf8Strict(truncated).has_value());

    // A leading byte-order mark is kept as a character, for the trim step to remove.
    EXPECT_EQ(text::decodeUtf8Lenient(QByteArray("\xEF\xBB\xBFok")), QStringLiteral("\uFEFFok"));
    // Empty input is valid, so the strict decoder returns an empty string and not the missing
    // value that means failure.
    EXPECT_EQ(text::decodeUtf8Strict(QByteArray()), QString());
}
