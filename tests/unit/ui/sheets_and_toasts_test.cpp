#include "manual_clock.h"
#include "task_probe.h"
#include "ui/sheet_host.h"
#include "ui/toaster.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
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
    EXPECT_EQ(keysAndTexts(SheetHost::menuEntriesFor({ .hasSubscription = false })),
        QStringList({ QStringLiteral("paste|Вставить ссылку из\u00A0буфера"),
            QStringLiteral("bot|Бот\u00A0@Tarn_vpn_bot\u00A0— баланс и\u00A0поддержка"),
            QStringLiteral("signin|Запускать при входе в\u00A0систему"),
            QStringLiteral("logs|Сохранить логи для поддержки") }));
    EXPECT_EQ(keysAndTexts(SheetHost::menuEntriesFor({ .hasSubscription = true })),
        QStringList({ QStringLiteral("refresh|Обновить подписку"),
            QStringLiteral("paste|Заменить ссылкой из\u00A0буфера"),
            QStringLiteral("bot|Бот\u00A0@Tarn_vpn_bot\u00A0— баланс и\u00A0поддержка"),
            QStringLiteral("signin|Запускать при входе в\u00A0систему"),
            QStringLiteral("logs|Сохранить логи для поддержки"),
            QStringLiteral("delete|Удалить подписку с\u00A0устройства") }));
    for (const bool hasSubscription : { false, true }) {
        const QStringList withQuit = keysAndTexts(
            SheetHost::menuEntriesFor({ .hasSubscription = hasSubscription, .offerQuit = true }));
        EXPECT_EQ(withQuit.mid(0, withQuit.size() - 1),
            keysAndTexts(SheetHost::menuEntriesFor({ .hasSubscription = hasSubscription })));
        EXPECT_EQ(withQuit.last(), QStringLiteral("quit|Выйти"));
    }
}

TEST(SheetHost, OnlyTheSignInEntryIsASwitchAndShowsItsPosition)
{
    for (const bool on : { false, true }) {
        SCOPED_TRACE(on);
        for (const QVariant& entry :
            SheetHost::menuEntriesFor({ .hasSubscription = true, .startsAtSignIn = on })) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("key")) == QStringLiteral("signin"))
                EXPECT_EQ(map.value(QStringLiteral("on")), QVariant(on));
            else
                EXPECT_FALSE(map.contains(QStringLiteral("on")))
                    << map.value(QStringLiteral("key")).toString().toStdString();
        }
    }
}

TEST(SheetHost, ChoiceOrDismissalReachesTheWaitingAction)
{
    SheetHost sheets;
    TaskProbe<std::optional<QString>> picked(sheets.pickServer());
    EXPECT_EQ(sheets.openSheet(), QStringLiteral("servers"));
    sheets.choose(QString()); // the automatic entry is a real answer
    ASSERT_TRUE(picked.done());
    EXPECT_EQ(picked.result(), std::optional<QString>(QString()));
    EXPECT_TRUE(sheets.openSheet().isEmpty());

    TaskProbe<std::optional<QString>> menu(sheets.chooseMenuEntry({ .hasSubscription = true }));
    EXPECT_EQ(sheets.openSheet(), QStringLiteral("menu"));
    EXPECT_EQ(sheets.menuEntries().size(), 6);
    sheets.dismiss();
    ASSERT_TRUE(menu.done());
    EXPECT_EQ(menu.result(), std::nullopt);
}

TEST(SheetHost, ClosingWithAnActionWaitingAnswersNothing)
{
    auto sheets = std::make_unique<SheetHost>();
    TaskProbe<std::optional<QString>> picked(sheets->pickServer());
    sheets.reset();
    ASSERT_TRUE(picked.done());
    EXPECT_EQ(picked.result(), std::nullopt);
}

TEST(Toaster, ANewMessageReplacesTheVisibleOneAndEachTimesOutOnItsOwn)
{
    ManualClock clock;
    Toaster toaster(clock);
    toaster.show(QStringLiteral("first"));
    clock.advance(3s);
    toaster.show(QStringLiteral("second"));
    EXPECT_EQ(toaster.text(), QStringLiteral("second"));
    clock.advance(1s); // the first one's time is up, but it no longer owns the toast
    EXPECT_TRUE(toaster.visible());
    clock.advance(Toaster::kDisplayTime - 1s);
    EXPECT_FALSE(toaster.visible());
}
