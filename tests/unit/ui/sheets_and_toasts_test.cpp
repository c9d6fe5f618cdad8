/*
 * Checks the sheet host and the toaster without a window. The static menuEntriesFor builds the
 * menu's rows from a few flags, while pickServer and chooseMenuEntry open a sheet and leave a task
 * waiting, which choose, dismiss or the host's destruction finishes. The toaster runs on a
 * ManualClock, so the test moves time by hand and looks at the toast between steps.
 */
#include "manual_clock.h"
#include "task_probe.h"
#include "ui/sheet_host.h"
#include "ui/toaster.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Joins the key and text of each entry as key|text, so that one comparison covers both fields and
// the order of the entries. The fields on and subtitle are left out here and have tests of their
// own.
QStringList keysAndTexts(const QVariantList& entries)
{
    QStringList result;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        result.append(map.value(QStringLiteral("key")).toString() + QLatin1Char('|')
            + map.value(QStringLiteral("text")).toString());
    }
    return result;
}
} // namespace

TEST(SheetHost, MenuEntriesDependOnTheSubscriptionAndTheQuitComesLastWhenOffered)
{
    // Without a subscription there is nothing to refresh or delete, so both entries are missing,
    // and paste offers to insert a link rather than to replace one.
    EXPECT_EQ(keysAndTexts(SheetHost::menuEntriesFor({ .hasSubscription = false })),
        QStringList({ QStringLiteral("paste|Вставить ссылку из\u00A0буфера"),
            QStringLiteral("bot|Бот\u00A0@Tarn_vpn_bot\u00A0— баланс и\u00A0поддержка"),
            QStringLiteral("signin|Запускать при входе в\u00A0систему"),
            QStringLiteral("killswitch|Блокировать интернет без\u00A0VPN"),
            QStringLiteral("logs|Сохранить логи для поддержки") }));
    EXPECT_EQ(keysAndTexts(SheetHost::menuEntriesFor({ .hasSubscription = true })),
        QStringList({ QStringLiteral("refresh|Обновить подписку"),
            QStringLiteral("paste|Заменить ссылкой из\u00A0буфера"),
            QStringLiteral("bot|Бот\u00A0@Tarn_vpn_bot\u00A0— баланс и\u00A0поддержка"),
            QStringLiteral("signin|Запускать при входе в\u00A0систему"),
            QStringLiteral("killswitch|Блокировать интернет без\u00A0VPN"),
            QStringLiteral("logs|Сохранить логи для поддержки"),
            QStringLiteral("delete|Удалить подписку с\u00A0устройства") }));
    for (const bool hasSubscription : { false, true }) {
        const QStringList withQuit = keysAndTexts(
            SheetHost::menuEntriesFor({ .hasSubscription = hasSubscription, .offerQuit = true }));
        // What stands before the last entry must equal the menu without the quit, so offering it
        // may neither drop nor move another entry.
        EXPECT_EQ(withQuit.mid(0, withQuit.size() - 1),
            keysAndTexts(SheetHost::menuEntriesFor({ .hasSubscription = hasSubscription })));
        EXPECT_EQ(withQuit.last(), QStringLiteral("quit|Выйти"));
    }
}

TEST(SheetHost, TheTwoSwitchEntriesShowTheirOwnPositions)
{
    // The unequal pairs matter most: with both flags the same, an entry that read the other one's
    // flag would still pass.
    for (const bool signIn : { false, true }) {
        for (const bool killSwitch : { false, true }) {
            SCOPED_TRACE(
                QStringLiteral("sign-in %1, kill switch %2").arg(signIn).arg(killSwitch).toStdString());
            for (const QVariant& entry : SheetHost::menuEntriesFor(
                     { .hasSubscription = true, .startsAtSignIn = signIn, .killSwitch = killSwitch })) {
                const QVariantMap map = entry.toMap();
                const QString key = map.value(QStringLiteral("key")).toString();
                // For entries that are no switches the key must be absent, not merely false.
                if (key == QStringLiteral("signin"))
                    EXPECT_EQ(map.value(QStringLiteral("on")), QVariant(signIn));
                else if (key == QStringLiteral("killswitch"))
                    EXPECT_EQ(map.value(QStringLiteral("on")), QVariant(killSwitch));
                else
                    EXPECT_FALSE(map.contains(QStringLiteral("on"))) << key.toStdString();
            }
        }
    }
}

TEST(SheetHost, TheKillSwitchEntrySaysWhatItDoesUnderItsLabel)
{
    for (const QVariant& entry : SheetHost::menuEntriesFor({ .hasSubscription = false })) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("key")) == QStringLiteral("killswitch"))
            EXPECT_EQ(map.value(QStringLiteral("subtitle")).toString(),
                QStringLiteral("Пока VPN включён, ничего не\u00A0уйдёт мимо него, даже если связь пропала"));
        else
            EXPECT_FALSE(map.contains(QStringLiteral("subtitle")));
    }
}

TEST(SheetHost, ChoiceOrDismissalReachesTheWaitingAction)
{
    SheetHost sheets;
    // The probe holds the task while the sheet is open. An empty string means the automatic entry
    // and nullopt means no choice, so the result is compared as an optional and not by emptiness.
    TaskProbe<std::optional<QString>> picked(sheets.pickServer());
    EXPECT_EQ(sheets.openSheet(), QStringLiteral("servers"));
    sheets.choose(QString()); // the automatic entry is a real answer
    // Neither a clock nor an event loop runs in between: choose must finish the task and close the
    // sheet before it returns.
    ASSERT_TRUE(picked.done());
    EXPECT_EQ(picked.result(), std::optional<QString>(QString()));
    EXPECT_TRUE(sheets.openSheet().isEmpty());

    TaskProbe<std::optional<QString>> menu(sheets.chooseMenuEntry({ .hasSubscription = true }));
    EXPECT_EQ(sheets.openSheet(), QStringLiteral("menu"));
    // The seven entries from refresh to delete; the quit is not offered here.
    EXPECT_EQ(sheets.menuEntries().size(), 7);
    sheets.dismiss();
    ASSERT_TRUE(menu.done());
    EXPECT_EQ(menu.result(), std::nullopt);
}

TEST(SheetHost, ClosingWithAnActionWaitingAnswersNothing)
{
    auto sheets = std::make_unique<SheetHost>();
    TaskProbe<std::optional<QString>> picked(sheets->pickServer());
    // Destroying the host must finish the task too, or its caller would wait for ever. The answer
    // is the same nullopt as after a dismissal.
    sheets.reset();
    ASSERT_TRUE(picked.done());
    EXPECT_EQ(picked.result(), std::nullopt);
}

TEST(Toaster, ANewMessageReplacesTheVisibleOneAndEachTimesOutOnItsOwn)
{
    ManualClock clock;
    Toaster toaster(clock);
    toaster.show(QStringLiteral("first"));
    // The second message comes at 3 s. At 4 s the first one's timer must not hide it, and it goes
    // exactly kDisplayTime after its own start: 1 s, then kDisplayTime less that second.
    clock.advance(3s);
    toaster.show(QStringLiteral("second"));
    EXPECT_EQ(toaster.text(), QStringLiteral("second"));
    clock.advance(1s); // the first one's time is up, but it no longer owns the toast
    EXPECT_TRUE(toaster.visible());
    clock.advance(Toaster::kDisplayTime - 1s);
    EXPECT_FALSE(toaster.visible());
}
