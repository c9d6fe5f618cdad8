// The tray's quit and the window's close against the real engine and service over the
// in-memory process runner and a real window.
#include "../engine/desktop_vpn_fixture.h"
#include "desktop_fakes.h"

#include "service/vpn_service.h"
#include "startup/desktop_tray.h"
#include "startup/quick_window_service.h"

#include <QQuickWindow>

namespace {

class QuitWhileConnected : public DesktopVpnTest {
protected:
    QuitWhileConnected()
    {
        service = std::make_unique<VpnService>(values, *vpn, [this] { return links; });
        desktop = std::make_unique<DesktopTray>(DesktopTray::Parts {
            .window = windowService,
            .tray = trayIcon,
            .clock = clock,
            .killOtherInstances = {},
            .disconnectVpn = [this] { return service->disconnect(); },
            .trayIconPath = "/x/tray.ico",
        });
        windowService.attach(&window);
        desktop->init();
        window.show();
    }

    // What the engine had done when the window went.
    struct AtDestroy {
        bool coreRunning = true;
        QString status;
        QStringList lastRegCall;
    };

    void quit()
    {
        for (const auto& entry : desktop->menu()) {
            if (entry.key == "quit")
                trayIcon.listener.menuItemChosen(entry.number);
        }
    }

    QStringList log;
    FakeTrayIconService trayIcon { log };
    QQuickWindow window;
    std::optional<AtDestroy> atDestroy;
    QuickWindowService windowService { [this] {
        const auto reg = runner.callsTo(QStringLiteral("reg"));
        atDestroy = AtDestroy { runner.children.at(0)->running(), values.status.value(),
            reg.empty() ? QStringList() : reg.back() };
    } };
    std::unique_ptr<VpnService> service;
    std::unique_ptr<DesktopTray> desktop;
};

TEST_F(QuitWhileConnected, ClosingOnlyHidesAndQuitDisconnectsBeforeTheWindowGoes)
{
    connectReady();
    proxyServer = QStringLiteral("127.0.0.1:12434");

    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(runner.children.at(0)->running()) << "closing the window leaves the VPN on";
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_FALSE(atDestroy);

    quit();
    clock.advance(5s);
    ASSERT_TRUE(atDestroy) << "quit ends the program";
    EXPECT_FALSE(atDestroy->coreRunning);
    EXPECT_EQ(atDestroy->status, status::kDisconnected);
    EXPECT_EQ(atDestroy->lastRegCall.mid(3, 5), (QStringList { "ProxyEnable", "/t", "REG_DWORD", "/d", "0" }))
        << "the system proxy is off before the window goes";
    EXPECT_TRUE(log.contains("tray.remove"));
}

} // namespace
