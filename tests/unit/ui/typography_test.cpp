/*
 * Checks the typography helpers and then holds the program's own texts to them. bindWords swaps
 * certain ordinary spaces for no-break ones, and splitFlag parts a server name from its leading
 * flags. The last test gathers the C++ constants and the string properties of the QML Texts object
 * and requires that bindWords finds nothing left to change in them.
 */
#include "ui/home_texts.h"
#include "ui/typography.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

// Ordinary spaces as "_" and no-break spaces as "~", so a failure shows where they stand.
std::string marked(QString text)
{
    return text.replace(QLatin1Char(' '), QLatin1Char('_'))
        .replace(typography::kNoBreakSpace, QLatin1Char('~'))
        .toStdString();
}

// The rows fix which neighbours are bound: a short word to the next one, a dash to the word before
// it, a number to the word after it. In the discount row 12 is tied on both sides, while 20 and
// the percent sign keep an ordinary space.
TEST(Typography, KeepsTogetherWhatRussianTypographyKeepsOnOneLine)
{
    const struct {
        const char* text;
        const char* set; // "~" marks a no-break space
    } cases[] = {
        { "подробности в боте", "подробности_в~боте" },
        { "В боте нажмите", "В~боте_нажмите" },
        { "банки и сайты, а также", "банки_и~сайты,_а~также" },
        { "ссылка на серверы", "ссылка_на~серверы" },
        { "ничего не нужно", "ничего_не~нужно" },
        { "Авто — лучший сервер", "Авто~—_лучший_сервер" },
        { "серверы TARN VPN.", "серверы_TARN~VPN." },
        { "бот @Tarn_vpn_bot: там", "бот~@Tarn_vpn_bot:_там" },
        { "Скидка 20 % на 12 мес.", "Скидка_20_%_на~12~мес." },
        { "🇳🇱 Нидерланды — Амстердам", "🇳🇱~Нидерланды~—_Амстердам" },
        { "⛔ Баланс закончился", "⛔~Баланс_закончился" },
        { "Сервер 🇩🇪 Германия", "Сервер_🇩🇪_Германия" }, // a pictograph binds only where it leads
        { "первая строка в\nВ конце", "первая_строка_в\nВ~конце" },
        { "ТАРН VPN", "ТАРН_VPN" },
        { "A B C", "A_B_C" }, // Latin letters are names, not Russian words
        { "", "" },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(marked(typography::bindWords(text)), c.set) << c.text;
        // A second pass must change nothing, so a text that is already set can go through
        // bindWords again. The last test relies on this as well.
        EXPECT_EQ(typography::bindWords(typography::bindWords(text)), typography::bindWords(text)) << c.text;
    }
}

// The space after the flag, ordinary or no-break, belongs to neither part. Several leading flags
// stay together, but another pictograph ends the run: with a flag and a rocket, the rocket opens
// the rest. Without a leading flag the name comes back whole.
TEST(Typography, ALeadingFlagIsSetApartFromTheNameAfterIt)
{
    const struct {
        const char* name;
        const char* flag;
        const char* rest;
    } cases[] = {
        { "🇳🇱 Нидерланды — Амстердам", "🇳🇱", "Нидерланды — Амстердам" },
        { "🇳🇱\u00A0Амстердам", "🇳🇱", "Амстердам" },
        { "🇳🇱🇩🇪 Два", "🇳🇱🇩🇪", "Два" },
        { "🇳🇱🚀 Быстрый", "🇳🇱", "🚀 Быстрый" },
        { "🚀 Быстрый", "", "🚀 Быстрый" },
        { "NL Амстердам", "", "NL Амстердам" },
        { "🇳", "", "🇳" }, // half a flag is not one
        { "", "", "" },
    };
    for (const auto& c : cases) {
        const typography::FlaggedName split = typography::splitFlag(QString::fromUtf8(c.name));
        EXPECT_EQ(split.flag.toStdString(), c.flag) << c.name;
        EXPECT_EQ(split.rest.toStdString(), c.rest) << c.name;
    }
}

// Every fixed text of the program is written already set, and otherwise unchanged.
TEST(Typography, TheProgramsOwnTextsAreWrittenSet)
{
    using namespace hometext;
    QStringList texts { kNoServers, kConnectFailed, kAddedBalanceOver, kAddedPrefix, kImportFailed,
        kClipboardEmpty, kClipboardNotLink, kApplying, kRefreshing, kRefreshed, kRefreshFailed,
        kPaymentPending, kToppedUp, kOpenBotYourself, kHandoffPortTaken, kNoCapability, kNosuidMount,
        kCoreMissing, kCoreNotStartable, kCoreStopped, kCoreStoppedSilently, kPortTakenBy, kPortTaken,
        kFileNotWritable, kAutoSubtitle, kBotHint, kStatusOn, kStatusConnecting, kStatusOff, kMenuRefresh,
        kMenuReplace, kMenuPaste, kMenuBot, kMenuDelete, kTrayShow, kTrayHide, kTrayQuit, kMenuSignIn,
        kMenuLogs, kSignInOn, kSignInOff, kSignInFailed, kLogsSaved, kLogsFailed, kNothingAnswers,
        kInUsePrefix, kMilliseconds, kNoAnswer, kAgeMinutes, kAgeHours, kAgeDays, kStatusChecking,
        kTrafficUsedOf, kNothingAnswersBlocked, kStatusBlocked, kMenuKillSwitch, kMenuKillSwitchCaption,
        kKillSwitchOn, kKillSwitchOff, kKillSwitchFailed };
    // The suffix is tested behind a digit because bindWords also ties a number to the word after
    // it, which the suffix alone could not show.
    texts.append(QStringLiteral("5") + kAddedSuffix);

    // The engine is declared first so that it is destroyed last, after the component and the
    // object made with it.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/")); // where the program keeps its QML module
    QQmlComponent catalogue(&engine);
    // A small wrapper object hands out Texts through a property, since C++ has no direct name for
    // the QML object.
    catalogue.setData("import QtQuick\nimport Tarn\nQtObject { property var texts: Texts }", QUrl());
    std::unique_ptr<QObject> holder(catalogue.create());
    ASSERT_NE(holder, nullptr) << catalogue.errorString().toStdString();
    const QObject* screenTexts = holder->property("texts").value<QObject*>();
    ASSERT_NE(screenTexts, nullptr);
    const QMetaObject* meta = screenTexts->metaObject();
    int screens = 0;
    // Starting at propertyOffset skips inherited properties such as objectName, which are no texts
    // of the program.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        if (meta->property(i).metaType() == QMetaType::fromType<QString>()) {
            texts.append(meta->property(i).read(screenTexts).toString());
            ++screens;
        }
    }
    // If the lookup found no properties, the loop below would pass without having checked a single
    // screen text.
    EXPECT_GT(screens, 10) << "the screens' own texts were not found";

    // A space left ordinary where bindWords would bind it fails here, and the message shows the
    // spot as "~" against "_".
    for (const QString& text : texts)
        EXPECT_EQ(marked(typography::bindWords(text)), marked(text));
}

} // namespace
