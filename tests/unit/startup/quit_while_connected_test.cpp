// The ways out of the program (the tray's quit, the end of the Windows session) and the
// window's close, against the real engine and service over the in-memory process runner and
// a real window.
#include "../engine/desktop_vpn_fixture.h"
#include "desktop_fakes.h"

#include "service/network_restore.h"
#include "service/vpn_service.h"
#include "startup/desktop_tray.h"
#include "startup/quick_window_service.h"
#include "startup/session_end.h"

#include <QQuickWindow>

namespace {

// How `reg` answers its query while the program goes (taskkill stays fast).
struct RegQuery {
    // Time on the manual clock before the query's answer arrives.
    std::chrono::milliseconds takes;
    // When set, the query gives no answer in time, whatever `takes` says.
    bool hangs = false;
};

class QuitWhileConnected : public DesktopVpnTest {
protected:
    // Wires the real service, tray logic and window together, with only the tray icon faked. The
    // window is attached before init(), so the prevent-close flag and the close listener set there
    // apply to a live window.
    QuitWhileConnected()
    {
        service = std::make_unique<VpnService>(values, *vpn, [this] { return links; });
        desktop = std::make_unique<DesktopTray>(DesktopTray::Parts {
            .window = windowService,
            .tray = trayIcon,
            .clock = clock,
            .killOtherInstances = {},
            .disconnectVpn = [this] { return switchOffForExit(); },
            .trayIconPath = "/x/tray.ico",
        });
        windowService.attach(&window);
        desktop->init();
        window.show();
    }

    // The tray's quit goes through the same restore function that the session-end test passes to
    // SessionEnd, so both ways out exercise one path.
    QCoro::Task<> switchOffForExit() { co_await switchOffAndRestoreNetwork(*service, *vpn, clock); }
    void slowQuery(RegQuery query)
    {
        // Starts from the fixture's normal reply and changes the timing of `reg query` alone;
        // registry writes and other programs answer as before. `query` is captured by value
        // because the lambda outlives this call.
        runner.reply = [this, query](const ProcessCall& call) {
            FakeReply reply = replyTo(call);
            if (call.program == QLatin1String("reg") && call.arguments.value(0) == QLatin1String("query")) {
                reply.takes = query.takes;
                reply.hang = query.hangs;
            }
            return reply;
        };
    }
    // What the engine had done when the window went.
    struct AtDestroy {
        bool coreRunning = true;
        QString status;
        QStringList lastRegCall;
    };

    // Looks the entry up by key, since the numbers are the tray's own choice, and then reports it
    // as chosen, as a real menu would.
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
    AtDestroy snapshot() const
    {
        // Needs at least one started child for at(0), so a test has to connect before anything
        // takes a snapshot. With no reg call so far, the list is left empty.
        const auto reg = runner.callsTo(QStringLiteral("reg"));
        return AtDestroy { runner.children.at(0)->running(), values.status.value(),
            reg.empty() ? QStringList() : reg.back() };
    }
    // The snapshot is taken inside the destroy callback. Reading the state after quit() returned
    // could hide work that finished only once the window had gone.
    QuickWindowService windowService { [this] { atDestroy = snapshot(); } };
    std::unique_ptr<VpnService> service;
    std::unique_ptr<DesktopTray> desktop;
};

TEST_F(QuitWhileConnected, ClosingOnlyHidesAndQuitDisconnectsBeforeTheWindowGoes)
{
    connectReady();
    proxyServer = QStringLiteral("127.0.0.1:12434");

    // A real close, refused by the prevent-close flag that init() set. The listener hides the
    // window instead, and atDestroy stays empty.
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
    // Skips the three arguments before the value's name and takes the next five, which leaves out
    // the trailing "/f".
    EXPECT_EQ(atDestroy->lastRegCall.mid(3, 5), (QStringList { "ProxyEnable", "/t", "REG_DWORD", "/d", "0" }))
        << "the system proxy is off before the window goes";
    EXPECT_TRUE(log.contains("tray.remove"));
}

// The last reg call's arguments, from the value's name on.
std::string lastWrite(const QStringList& regCall)
{
    return regCall.mid(3).join(QLatin1Char(' ')).toStdString();
}
const std::string kProxyOff = "ProxyEnable /t REG_DWORD /d 0 /f";
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// RegQuery. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const RegQuery& query, std::ostream* out)
{
    *out << "reg query "
         << (query.hangs ? std::string("hangs") : std::to_string(query.takes.count()) + " ms");
}

// Adds GetParam() to the existing fixture, so each test below runs once per reg latency.
class EveryWayOut : public QuitWhileConnected, public ::testing::WithParamInterface<RegQuery> { };

TEST_P(EveryWayOut, TheTraysQuitLeavesTheProxyOffBeforeTheWindowGoes)
{
    connectReady();
    proxyServer = QStringLiteral("127.0.0.1:12434");
    slowQuery(GetParam());
    quit();
    // At most 251 steps of 100 ms, 25.1 s of manual time, ending early once the window is
    // destroyed. Small steps let each wait start from a time close to when the one before it
    // ended.
    for (int step = 0; step < 251 && !atDestroy; ++step)
        clock.advance(100ms);
    ASSERT_TRUE(atDestroy) << "quit ends the program within the limit, whatever reg does";
    EXPECT_FALSE(atDestroy->coreRunning);
    EXPECT_EQ(atDestroy->status, status::kDisconnected);
    // With a hung query the last reg call need not be the write that turns the proxy off, so only
    // the stopped core and the status are checked.
    if (!GetParam().hangs) {
        EXPECT_EQ(lastWrite(atDestroy->lastRegCall), kProxyOff) << "the window went before the proxy was off";
    }
    runner.releaseHung();
}

TEST_P(EveryWayOut, TheSessionsEndWaitsUntilTheProxyIsOff)
{
    connectReady();
    proxyServer = QStringLiteral("127.0.0.1:12434");
    slowQuery(GetParam());
    QStringList held;
    // Kept outside the callback, so the time adds up over all calls to waitInPlace and the limit
    // covers them together.
    std::chrono::milliseconds waited { 0 };
    SessionEnd sessionEnd(SessionEnd::Parts {
        .restoreNetwork = [this] { return switchOffAndRestoreNetwork(*service, *vpn, clock); },
        .holdShutdown = [&](const QString& reason) { held << "hold " + reason; },
        .releaseShutdown = [&] { held << "release"; },
        .waitInPlace =
            [&](std::shared_ptr<OneShot> done, std::chrono::milliseconds limit) {
                // Plays the part of a nested event loop: it moves the clock in 10 ms steps until
                // the restore signals, or until the limit is used up when reg hangs.
                while (!done->isSet() && waited < limit) {
                    clock.advance(10ms);
                    waited += 10ms;
                }
            },
        .limit = network_restore::kLimit,
    });
    sessionEnd.coming(); // WM_QUERYENDSESSION: the restore starts, the shutdown is held
    EXPECT_EQ(held, QStringList { "hold TARN VPN возвращает настройки сети" });
    sessionEnd.happening(); // WM_ENDSESSION: the process may die once this returns
    const AtDestroy atEnd = snapshot();
    EXPECT_EQ(held, (QStringList { "hold TARN VPN возвращает настройки сети", "release" }));
    EXPECT_FALSE(atEnd.coreRunning);
    EXPECT_EQ(atEnd.status, status::kDisconnected);
    if (!GetParam().hangs) {
        EXPECT_EQ(lastWrite(atEnd.lastRegCall), kProxyOff) << "the session ended before the proxy was off";
    }
    sessionEnd.happening(); // every top-level window gets the message: the later ones pass
    EXPECT_EQ(held.size(), 2);
    runner.releaseHung();
}

INSTANTIATE_TEST_SUITE_P(RegQueryLatency, EveryWayOut,
    ::testing::Values(RegQuery { 0ms }, RegQuery { 300ms }, RegQuery { 2s }, RegQuery { 0ms, true }),
    [](const ::testing::TestParamInfo<RegQuery>& info) {
        // `hangs` is tested first because the hung case also has takes == 0 and would otherwise
        // repeat the name "0ms", and test names must be unique. The 2 s case is named "2000ms",
        // since the count is in milliseconds.
        return info.param.hangs ? std::string("Hung") : std::to_string(info.param.takes.count()) + "ms";
    });

} // namespace
