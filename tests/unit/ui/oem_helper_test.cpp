/*
 * Checks how a maker name is judged aggressive and how the helper copes with a platform channel
 * that is absent, fails or answers with the wrong type. Each of these ends as a plain "not
 * aggressive" and not as an exception.
 */
#include "core/channel_registry.h"
#include "task_probe.h"
#include "ui/oem_helper.h"

#include <gtest/gtest.h>

TEST(OemHelper, MakerNamesMatchAsLowerCasePartsOnly)
{
    // The match looks for a known maker anywhere in the text and is case-sensitive, so callers
    // must lower the case first: "xiaomi" matches, "Xiaomi" does not.
    const struct {
        const char* maker;
        bool aggressive;
    } cases[] = {
        { "xiaomi", true }, { "redmi note 12", true }, { "the itel a70", true }, { "Xiaomi", false },
        { "samsung", false }, { "", false }, { " vivo ", true }, // not trimmed, and needs not be
    };
    for (const auto& c : cases)
        EXPECT_EQ(OemHelper::isAggressiveMaker(QString::fromUtf8(c.maker)), c.aggressive) << c.maker;
}

TEST(OemHelper, WithoutAHandlerEverythingCompletesQuietly)
{
    ChannelRegistry channels;
    OemHelper oem(channels);
    EXPECT_NO_THROW(waitForTask(oem.openBattery()));
    EXPECT_NO_THROW(waitForTask(oem.openAutostart()));
    EXPECT_FALSE(waitForTask(oem.isAggressiveOem()));
}

TEST(OemHelper, AnswersOtherThanAMakerTextCountAsNotAggressive)
{
    const struct {
        MethodReply reply;
        bool aggressive;
    } cases[] = {
        { MethodReply::success(QStringLiteral("honor X8")), true },
        { MethodReply::success(), false }, // absent counts as empty
        { MethodReply::success(42), false },
        { MethodReply::error(QStringLiteral("DENIED")), false },
    };
    for (const auto& c : cases) {
        ChannelRegistry channels;
        // The handler ignores which method was called, so any call on this channel gets the row's
        // reply, errors included. Capturing c by reference works because the table outlives the
        // registry.
        channels.setMethodHandler(
            OemHelper::kChannel, [&c](MethodCall) -> QCoro::Task<MethodReply> { co_return c.reply; });
        OemHelper oem(channels);
        EXPECT_EQ(waitForTask(oem.isAggressiveOem()), c.aggressive);
        EXPECT_NO_THROW(waitForTask(oem.openBattery()));
    }
}
