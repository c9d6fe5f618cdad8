/*
 * Plays the desktop entries of the home menu: saving logs, the kill switch and starting at
 * sign-in. A test sets the answer the fake sheet will give, opens the menu and advances the manual
 * clock so that delayed work can finish. The fakes keep what the menu showed and what was asked of
 * the engine, the system and the desktop, and the tests compare these records with the toasts.
 */
#include "home_fixture.h"
#include "test_files.h"
#include "ui/home_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace std::chrono_literals;

namespace {

using DesktopMenu = HomeFixture;

// Gives bare file names, so callers must join them with the folder again.
QStringList archivesIn(const QString& dir)
{
    return QDir(dir).entryList({ QStringLiteral("*.zip") }, QDir::Files);
}

TEST_F(DesktopMenu, SavingLogsWritesOneArchiveOpensItsFolderAndSaysWhereToSendIt)
{
    writeFile(QDir(engineDir.path()).filePath(QStringLiteral("speed_debug.txt")), "health=OK\n");
    controller.initState();
    advance(100);
    sheets.answer = menukey::kLogs;
    controller.openMenu();
    advance(100);

    const QStringList archives = archivesIn(downloads.path());
    ASSERT_EQ(archives.size(), 1);
    // The archive is read by the real unzip program, so this waits in real time, not on the manual
    // clock; -p prints the file's bytes alone, which allows an exact comparison.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
        { QStringLiteral("-p"), QDir(downloads.path()).filePath(archives.first()),
            QStringLiteral("speed_debug.txt") });
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.readAllStandardOutput(), "health=OK\n");
    EXPECT_EQ(
        desktop.opened, QList<QUrl> { QUrl::fromLocalFile(QFileInfo(downloads.path()).absoluteFilePath()) });
    EXPECT_EQ(toasts, QStringList { hometext::kLogsSaved });
}

TEST_F(DesktopMenu, LogsThatCannotBeSavedSaySoAndOpenNothing)
{
    // A file where the downloads folder should be.
    const QString blocked = QDir(downloads.path()).filePath(QStringLiteral("blocked"));
    writeFile(blocked, "x");
    // Only the log writer is replaced; the local controller shares the fixture's other services,
    // so its toasts and opened folders land in the same records.
    SupportLogs nowhere { SupportLogsDeps {
        .dataDir = engineDir.path(), .outputDir = blocked, .preferences = preferences, .clock = clock } };
    HomeController local { HomeServices { subscriptions, vpn, connection, preferences, links, sheets, desktop,
        oem, clock, toaster, nowhere, signIn } };
    local.initState();
    advance(100);
    sheets.answer = menukey::kLogs;
    local.openMenu();
    advance(100);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(toasts, QStringList { hometext::kLogsFailed });
    // initState made the local controller the receiver of links, and links outlives it, so it must
    // let go before it is destroyed.
    local.dispose();
}

// The kill switch is the user's own: the menu shows the stored position, a choice stores the
// other one, tells the engine at once and says what it now does; a refused store changes nothing.
TEST_F(DesktopMenu, TheKillSwitchIsStoredAppliedAtOnceAndTold)
{
    controller.initState();
    sheets.answer = menukey::kKillSwitch;
    controller.openMenu();
    advance(0);
    EXPECT_EQ(preferences.text(QStringLiteral("tarn_kill_switch")), std::optional(QStringLiteral("on")));
    EXPECT_EQ(vpn.calls, QStringList { QStringLiteral("killswitch@0") });
    controller.openMenu();
    advance(0);
    // Off is stored by removing the entry, not by writing a second word.
    EXPECT_EQ(preferences.text(QStringLiteral("tarn_kill_switch")), std::nullopt);
    EXPECT_EQ(sheets.killSwitches, QList<bool>({ false, true }));
    EXPECT_EQ(toasts,
        QStringList({ QStringLiteral("Без\u00A0VPN интернет будет заблокирован"),
            QStringLiteral("Блокировка интернета без\u00A0VPN выключена") }));
    EXPECT_EQ(vpn.calls.size(), 2);

    preferences.failWrites = true;
    controller.openMenu();
    advance(0);
    EXPECT_EQ(toasts.last(), hometext::kKillSwitchFailed);
    EXPECT_EQ(vpn.calls.size(), 2) << "nothing to apply";
    preferences.failWrites = false;
    // Opening without an answer just shows the position: still off, so the refused choice was not
    // kept in memory either.
    sheets.answer = std::nullopt;
    controller.openMenu();
    EXPECT_EQ(sheets.killSwitches.last(), false);
}

// The switch shows what the system said at start, flips on each choice the system accepts and
// stays where it was when the system refuses.
TEST_F(DesktopMenu, TheSignInSwitchFollowsTheSystem)
{
    signIn.isRegistered = true;
    signIn.delay = 300ms; // schtasks takes its time
    controller.initState();
    sheets.answer = std::nullopt;
    controller.openMenu(); // before the system answered: off
    advance(400);
    controller.openMenu();
    EXPECT_EQ(sheets.signInSwitches, QList<bool>({ false, true }));

    sheets.answer = menukey::kSignIn;
    controller.openMenu();
    // 400 ms outlasts the 300 ms the system takes, so the request has been answered before the
    // checks.
    advance(400);
    EXPECT_EQ(signIn.requests, QList<bool> { false });
    EXPECT_FALSE(signIn.isRegistered);

    signIn.refuses = true;
    controller.openMenu();
    advance(400);
    EXPECT_EQ(signIn.requests, QList<bool>({ false, true }));

    // The refused choice left the switch off, so the next one asks for on again instead of off.
    signIn.refuses = false;
    controller.openMenu();
    advance(400);
    EXPECT_EQ(signIn.requests, QList<bool>({ false, true, true }));
    EXPECT_TRUE(signIn.isRegistered);
    sheets.answer = std::nullopt;
    controller.openMenu();
    // One entry per opening, showing the position before that opening's choice: the refusal is why
    // off appears twice in a row.
    EXPECT_EQ(sheets.signInSwitches, QList<bool>({ false, true, true, false, false, true }));
    EXPECT_EQ(toasts, QStringList({ hometext::kSignInOff, hometext::kSignInFailed, hometext::kSignInOn }));
}

} // namespace
