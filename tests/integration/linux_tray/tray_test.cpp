// The tray icon service and the window as a desktop sees them: the icon registers with the
// desktop's watcher, the desktop reads its tool-tip and menu over D-Bus and sends its clicks
// the same way (here through gdbus, as a tray host would). Without a watcher there is no
// tray, and the window must stay within reach.
#include "core/clock.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "model/connection_values.h"
#include "startup/desktop_tray.h"
#include "startup/qt_tray_icon_service.h"
#include "startup/quick_window_service.h"
#include "startup/tray_remote.h"
#include "turn_until.h"
#include "ui/home_texts.h"
#include "ui_fakes.h"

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
            .togglePower = [this] { ++powerPresses; },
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
    int powerPresses = 0;
    QuickWindowService windowService { [this] { destroyed = true; } };
    std::unique_ptr<QtTrayIconService> trayService;
    std::unique_ptr<DesktopTray> tray;
};

// A picture the tray exports, row by row.
struct Picture {
    int width = 0;
    QList<QRgb> pixels;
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

    // The menu as the desktop reads it to draw it.
    struct Menu {
        QStringList labels;
        QMap<QString, QString> ids;
        QMap<QString, bool> enabled;
    };
    Menu exportedMenu(const QString& item)
    {
        const QString layout
            = gdbus(item, "/MenuBar", { "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]" });
        Menu menu;
        const QRegularExpression entry(QStringLiteral("\\((\\d+), \\{([^}]*)\\}"));
        const QRegularExpression label(QStringLiteral("'label': <'([^']*)'>"));
        for (auto it = entry.globalMatch(layout); it.hasNext();) {
            const auto match = it.next();
            const auto named = label.match(match.captured(2));
            if (!named.hasMatch())
                continue;
            const QString text = named.captured(1);
            menu.labels << text;
            menu.ids[text] = match.captured(1);
            menu.enabled[text] = !match.captured(2).contains(QLatin1String("'enabled': <false>"));
        }
        return menu;
    }

    // The smallest picture of the icon as the desktop reads it.
    Picture exportedIcon(const QString& item)
    {
        const QString reply = gdbus(item, "/StatusNotifierItem",
            { "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "IconPixmap" });
        const QRegularExpression picture(QStringLiteral("\\((\\d+), (\\d+), \\[byte ([^\\]]*)\\]"));
        Picture smallest;
        for (auto it = picture.globalMatch(reply); it.hasNext();) {
            const auto match = it.next();
            const QStringList bytes = match.captured(3).split(QStringLiteral(", "));
            if (!smallest.pixels.isEmpty() && bytes.size() / 4 >= smallest.pixels.size())
                continue;
            Picture read { match.captured(1).toInt(), {} };
            // The item's pixmaps are ARGB in network byte order.
            for (qsizetype at = 0; at + 3 < bytes.size(); at += 4) {
                const auto byte = [&](qsizetype i) { return bytes[at + i].toInt(nullptr, 16); };
                read.pixels << qRgba(byte(1), byte(2), byte(3), byte(0));
            }
            smallest = read;
        }
        return smallest;
    }

    QProcess watcher;
    QString seen;
};

// What a picture shows, as far as the three looks differ.
struct Look {
    int visible = 0; // pixels not fully transparent
    int coloured = 0; // of those, pixels whose channels differ
    int colouredOutsideTheCorner = 0; // of those, pixels outside the lower right quarter
    int accent = 0; // of those, pixels in the connecting mark's cyan
};
Look lookOf(const Picture& picture)
{
    Look look;
    const int width = std::max(1, picture.width);
    for (qsizetype at = 0; at < picture.pixels.size(); ++at) {
        const QRgb p = picture.pixels[at];
        if (qAlpha(p) == 0)
            continue;
        ++look.visible;
        const bool corner = at % width >= width / 2 && at / width >= width / 2;
        if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
            ++look.coloured;
            look.colouredOutsideTheCorner += corner ? 0 : 1;
        }
        if (qAlpha(p) == 255 && qBlue(p) > 0xF0 && qGreen(p) > 0xE0 && qRed(p) > 0x90 && qRed(p) < 0xB0)
            ++look.accent;
    }
    return look;
}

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
    const Menu menu = exportedMenu(item);
    // The menu's own texts, no-break spaces and all; the power entry greyed out until the
    // program knows the connection.
    EXPECT_EQ(menu.labels,
        (QStringList {
            hometext::kTrayConnect, hometext::kTrayShow, hometext::kTrayHide, hometext::kTrayQuit }));
    EXPECT_FALSE(menu.enabled.value(hometext::kTrayConnect));
    const auto& ids = menu.ids;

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

TEST_F(WithAWatcher, ThePowerEntryTheIconAndTheToolTipFollowTheConnection)
{
    ConnectionValues values;
    ManualClock unused; // the subscriptions' own waits; nothing here waits on them
    FakeSubscriptions subscriptions { unused };
    subscriptions.setSubscription(makeSubscription({ "🇳🇱 Нидерланды" }));
    subscriptions.setSelected("🇳🇱 Нидерланды");
    MemoryPreferences preferences;
    makeTray();
    const QString item = registeredItem();
    ASSERT_FALSE(item.isEmpty()) << seen.toStdString();
    TrayRemote remote({ .tray = *tray,
        .connection = values,
        .subscriptions = subscriptions,
        .preferences = preferences,
        .clock = clock });

    const auto toolTip = [&] {
        return gdbus(item, "/StatusNotifierItem",
            { "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip" });
    };
    const auto powerEntryReads = [&](const QString& label, bool enabled) {
        return turnUntil([&] {
            const Menu menu = exportedMenu(item);
            return menu.labels.value(0) == label && menu.enabled.value(label) == enabled;
        });
    };
    const auto choosePowerEntry = [&] {
        const Menu menu = exportedMenu(item);
        gdbus(item, "/MenuBar",
            { "com.canonical.dbusmenu.Event", menu.ids.value(menu.labels.value(0)), "clicked", "<0>", "0" });
    };

    // Off: "Подключить", and choosing it presses the power button.
    ASSERT_TRUE(powerEntryReads(hometext::kTrayConnect, true));
    const Look off = lookOf(exportedIcon(item));
    EXPECT_GT(off.visible, 0);
    EXPECT_EQ(off.coloured, 0) << "off is grey";
    EXPECT_TRUE(toolTip().contains("TARN VPN — Отключено")) << toolTip().toStdString();
    choosePowerEntry();
    EXPECT_TRUE(turnUntil([&] { return powerPresses == 1; }));

    // The program's own reconnect: the entry cancels it.
    values.status.set(status::kConnecting);
    ASSERT_TRUE(powerEntryReads(hometext::kTrayCancelConnect, true));
    const Look connecting = lookOf(exportedIcon(item));
    EXPECT_GT(connecting.accent, 0) << "connecting carries the mark";
    EXPECT_EQ(connecting.colouredOutsideTheCorner, 0) << "and is grey beside it";
    choosePowerEntry();
    EXPECT_TRUE(turnUntil([&] { return powerPresses == 2; }));

    values.status.set(status::kConnected);
    values.speed.set(makeSpeed(1258291, 40960));
    ASSERT_TRUE(powerEntryReads(hometext::kTrayDisconnect, true));
    const Look on = lookOf(exportedIcon(item));
    EXPECT_GT(on.coloured, on.visible / 2) << "on shows the icon's own colours";
    EXPECT_GT(on.visible, off.visible / 2);
    // The tool-tip follows within its second.
    EXPECT_TRUE(turnUntil([&] { return toolTip().contains("Сервер: 🇳🇱 Нидерланды"); }, 3000))
        << toolTip().toStdString();
    const QString connected = toolTip();
    EXPECT_TRUE(connected.contains("TARN VPN — Подключено")) << connected.toStdString();
    EXPECT_TRUE(connected.contains("↓ 1.2\u00A0МБ/с   ↑ 40\u00A0КБ/с")) << connected.toStdString();
    choosePowerEntry();
    EXPECT_TRUE(turnUntil([&] { return powerPresses == 3; }));

    values.status.set(status::kDisconnected);
    ASSERT_TRUE(powerEntryReads(hometext::kTrayConnect, true));
    EXPECT_EQ(lookOf(exportedIcon(item)).coloured, 0);
}

TEST_F(WithAWatcher, TheLowBalanceNoticeReachesTheDesktopsNotificationsOnceADay)
{
    // What the desktop's notification service would receive, read off the bus itself.
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
        { "--session", "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" });
    QString calls;
    const auto readCalls = [&] {
        calls += QString::fromUtf8(monitor.readAllStandardOutput());
        return calls;
    };
    ASSERT_TRUE(turnUntil([&] { return readCalls().contains("NameLost"); })) << calls.toStdString();

    ConnectionValues values;
    ManualClock unused;
    FakeSubscriptions subscriptions { unused };
    TarnSubscription sub = makeSubscription({ "Amsterdam" });
    sub.expire = clock.now() + std::chrono::hours(2 * 24 + 1);
    subscriptions.setSubscription(sub);
    MemoryPreferences preferences;
    makeTray();
    ASSERT_FALSE(registeredItem().isEmpty()) << seen.toStdString();
    TrayRemote remote({ .tray = *tray,
        .connection = values,
        .subscriptions = subscriptions,
        .preferences = preferences,
        .clock = clock });

    EXPECT_TRUE(turnUntil([&] { return readCalls().contains(hometext::kLowBalanceTitle); }))
        << calls.toStdString();
    EXPECT_TRUE(calls.contains("Осталось ≈ 2\u00A0дня.")) << calls.toStdString();
    EXPECT_TRUE(preferences.integer(LowBalanceNotice::kPreferenceKey).has_value());

    // The hourly refresh tells the remote control again: no second notice the same day.
    calls.clear();
    subscriptions.setSubscription(sub);
    turnUntil([] { return false; }, 500);
    EXPECT_FALSE(readCalls().contains("Notify")) << calls.toStdString();
    monitor.kill();
    monitor.waitForFinished(2000);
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
