// The tray icon service and the window as a desktop sees them: the icon registers with the
// desktop's watcher, the desktop reads its tool-tip and menu over D-Bus and sends its clicks
// the same way (here through gdbus, as a tray host would). Without a watcher there is no
// tray, and the window must stay within reach.
#include "core/clock.h"
#include "startup/desktop_tray.h"
#include "startup/qt_tray_icon_service.h"
#include "startup/quick_window_service.h"
#include "turn_until.h"
#include "ui/home_texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The program's tray and window, with a restore that only records that it ran.
class TrayOnDesktop : public ::testing::Test {
protected:
    void makeTray()
    {
        window.resize(320, 480);
        windowService.attach(&window);
        // Made once the desktop is as the test wants it: Qt asks for a watcher only once.
        trayService = std::make_unique<QtTrayIconService>();
        tray = std::make_unique<DesktopTray>(DesktopTray::Parts {
            .window = windowService,
            .tray = *trayService,
            .clock = clock,
            .killOtherInstances = []() -> QCoro::Task<> { co_return; },
            .disconnectVpn = [this]() -> QCoro::Task<> {
                restored = true;
                co_return;
            },
            .trayIconPath = QStringLiteral(TARN_TRAY_ICON_FILE),
        });
        tray->init();
        window.show();
        ASSERT_TRUE(turnUntil([this] { return window.isExposed(); }));
    }

    // The user closes the window from its title bar.
    void closeWindow()
    {
        window.close();
        QCoreApplication::processEvents();
    }

    SystemClock clock;
    QQuickWindow window;
    bool destroyed = false;
    bool restored = false;
    QuickWindowService windowService { [this] { destroyed = true; } };
    std::unique_ptr<QtTrayIconService> trayService;
    std::unique_ptr<DesktopTray> tray;
};

class WithAWatcher : public TrayOnDesktop {
protected:
    void SetUp() override
    {
        watcher.start(QStringLiteral(TARN_SNI_WATCHER), QStringList {});
        ASSERT_TRUE(turnUntil([this] { return readWatcher(); })) << seen.toStdString();
    }
    void TearDown() override
    {
        watcher.kill();
        watcher.waitForFinished(2000);
    }

    bool readWatcher()
    {
        seen += QString::fromUtf8(watcher.readAllStandardOutput());
        return seen.contains("watching");
    }

    // The service name the icon registered under, once it has.
    QString registeredItem()
    {
        const QRegularExpression line(QStringLiteral("registered (\\S+)"));
        turnUntil([&] {
            readWatcher();
            return line.match(seen).hasMatch();
        });
        return line.match(seen).captured(1);
    }

    // A call as the desktop's tray host makes it, while this process goes on answering.
    QString gdbus(const QString& service, const QString& path, const QStringList& call)
    {
        QProcess process;
        process.start(QStringLiteral("gdbus"),
            QStringList {
                "call", "--session", "--dest", service, "--object-path", path, "--method", call[0], "--" }
                + call.mid(1));
        turnUntil([&] { return process.state() == QProcess::NotRunning; });
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QProcess watcher;
    QString seen;
};

TEST_F(WithAWatcher, TheIconRegistersShowsItsNameAndItsMenuAndBringsTheWindowBack)
{
    makeTray();
    const QString item = registeredItem();
    ASSERT_FALSE(item.isEmpty()) << seen.toStdString();
    EXPECT_FALSE(tray->offersQuit());

    const QString toolTip = gdbus(item, "/StatusNotifierItem",
        { "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip" });
    EXPECT_TRUE(toolTip.contains("'TARN VPN'")) << toolTip.toStdString();

    // Closing hides the window: the icon brings it back.
    closeWindow();
    EXPECT_TRUE(turnUntil([this] { return !window.isVisible(); }));
    gdbus(item, "/StatusNotifierItem", { "org.kde.StatusNotifierItem.Activate", "0", "0" });
    EXPECT_TRUE(turnUntil([this] { return window.isVisible() && window.isExposed(); }));

    // The desktop draws the menu from the one the icon exports.
    const QString layout = gdbus(item, "/MenuBar", { "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]" });
    QStringList labels;
    QMap<QString, QString> ids;
    const QRegularExpression entry(QStringLiteral("\\((\\d+), \\{[^}]*'label': <'([^']*)'>"));
    for (auto it = entry.globalMatch(layout); it.hasNext();) {
        const auto match = it.next();
        labels << match.captured(2);
        ids[match.captured(2)] = match.captured(1);
    }
    // The menu's own texts, no-break spaces and all.
    EXPECT_EQ(labels, (QStringList { hometext::kTrayShow, hometext::kTrayHide, hometext::kTrayQuit }))
        << layout.toStdString();

    const auto click = [&](const QString& label) {
        gdbus(item, "/MenuBar", { "com.canonical.dbusmenu.Event", ids[label], "clicked", "<0>", "0" });
    };
    click(hometext::kTrayHide);
    EXPECT_TRUE(turnUntil([this] { return !window.isVisible(); }));
    click(hometext::kTrayShow);
    EXPECT_TRUE(turnUntil([this] { return window.isVisible(); }));
    click(hometext::kTrayQuit);
    EXPECT_TRUE(turnUntil([this] { return destroyed; }));
    EXPECT_TRUE(restored);
}

using WithoutAWatcher = TrayOnDesktop;

TEST_F(WithoutAWatcher, ClosingMinimisesAndTheQuitFromTheWindowRestoresFirst)
{
    makeTray();
    EXPECT_TRUE(tray->offersQuit());
    closeWindow();
    EXPECT_TRUE(turnUntil([this] { return window.windowStates().testFlag(Qt::WindowMinimized); }));
    EXPECT_TRUE(window.isVisible()) << "a hidden window could not be brought back";

    bool quitEnded = false;
    [](DesktopTray& t, bool& ended) -> QCoro::Task<> {
        co_await t.quit();
        ended = true;
    }(*tray, quitEnded);
    EXPECT_TRUE(turnUntil([&] { return quitEnded; }));
    EXPECT_TRUE(restored);
    EXPECT_TRUE(destroyed);
}

} // namespace
