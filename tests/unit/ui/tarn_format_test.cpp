/*
 * Pins down the texts for traffic amounts, speeds and day counts, with rows chosen on both sides
 * of each rounding or plural boundary. Number and unit are joined by a no-break space.
 */
#include "ui/tarn_format.h"

#include <gtest/gtest.h>

using namespace tarnformat;

TEST(FormatBytes, RangesAndRounding)
{
    // The unit is chosen from the bytes before rounding, which is why 1048575 stays in КБ.
    // Megabytes keep one decimal: 10433331 / 1048576 is just under 9.95 and gives 9.9, one byte
    // more gives 10.0.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        { 0, "0\u00A0Б" },
        { 1023, "1023\u00A0Б" },
        { 1024, "1\u00A0КБ" },
        { 1535, "1\u00A0КБ" },
        { 1536, "2\u00A0КБ" }, // exactly half: away from zero
        { 1048575, "1024\u00A0КБ" }, // still below a megabyte, though it rounds up to 1024
        { 1048576, "1.0\u00A0МБ" },
        { 1572864, "1.5\u00A0МБ" },
        { 1101004, "1.0\u00A0МБ" }, // 1.04999…
        { 1101005, "1.1\u00A0МБ" }, // 1.05000…
        { 10433331, "9.9\u00A0МБ" },
        { 10433332, "10.0\u00A0МБ" }, // 9.95 carries into the whole part
        { 1073741824, "1024.0\u00A0МБ" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(FormatBytes, SpeedLineKeepsThreeSpacesBeforeTheUploadArrow)
{
    EXPECT_EQ(speedLine(1572864, 1023), QString::fromUtf8("↓ 1.5\u00A0МБ/с   ↑ 1023\u00A0Б/с"));
}

TEST(DayWord, RussianPluralRule)
{
    // The last two digits go first: 11, 12, 14, 111 and 112 take дней although 1, 21 and 101 take
    // день. Otherwise the last digit decides, so 1004 follows 4.
    const struct {
        qint64 days;
        const char* word;
    } cases[] = {
        { 0, "дней" },
        { 1, "день" },
        { 2, "дня" },
        { 3, "дня" },
        { 4, "дня" },
        { 5, "дней" },
        { 11, "дней" },
        { 12, "дней" },
        { 14, "дней" },
        { 21, "день" },
        { 22, "дня" },
        { 101, "день" },
        { 111, "дней" },
        { 112, "дней" },
        { 1004, "дня" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayWord(c.days), QString::fromUtf8(c.word)) << c.days;
}
