// tarnctl connect: the app's power button without the window. It connects through the same
// service as the app, prints each status change and, while connected, the home screen's
// speed line once a second, and disconnects on SIGINT or SIGTERM.
#include "command_table.h"
#include "run_task.h"
#include "stop_signals.h"

#include "core/one_shot.h"
#include "core/spawn.h"
#include "engine/core_contract.h"
#include "engine/desktop_vpn.h"
#include "service/network_restore.h"
#include "service/vpn_service.h"
#include "startup/app_context.h"
#include "startup/instance_constants.h"
#include "subscriptions/sub_store.h"
#include "ui/home_texts.h"
#include "ui/privilege_text.h"
#include "ui/tarn_format.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace std::chrono_literals;

constexpr int kFailed = 1;
constexpr auto kSpeedEvery = 1s;

// One connection from connect to the stop request.
class ConnectSession {
public:
    explicit ConnectSession(AppContext& context)
        : m_context(context)
        , m_vpn(*context.vpn)
    {
        m_statusListener = m_vpn.status().listen([](const QString& status) { printOut(status); });
        m_speedTimer = context.clock->every(kSpeedEvery, [this] {
            if (m_vpn.status().value() != status::kConnected)
                return;
            const SpeedPair& speed = *m_vpn.speed().value();
            printOut(tarnformat::speedLine(speed[0], speed[1]));
        });
    }
    ~ConnectSession() { m_vpn.status().unlisten(m_statusListener); }
    ConnectSession(const ConnectSession&) = delete;
    ConnectSession& operator=(const ConnectSession&) = delete;

    // Connects, then waits for the stop; the exit code.
    QCoro::Task<int> run()
    {
        QString refusal;
        try {
            co_await m_vpn.connect();
        } catch (const NoServersError&) {
            refusal = hometext::kNoServers;
        } catch (const CorePrivilegeError& error) {
            refusal = corePrivilegeText(error.gap());
        }
        if (!refusal.isEmpty()) {
            printErr(refusal);
            co_return kFailed;
        }
        if (!m_stopping && m_vpn.status().value() != status::kConnected) {
            // The core did not come up: nothing is left running, and the reason is in the
            // core's log.
            stop();
            co_await OneShot::wait(m_stopped);
            printErr(QStringLiteral("tarnctl: the tunnel did not come up; the core's own words are in %1")
                         .arg(QLatin1String(corecontract::kCoreLogFileName)));
            co_return kFailed;
        }
        co_await OneShot::wait(m_stopped);
        co_return 0;
    }

    // Disconnects (core stopped, system proxy off) at once, also in the middle of a connect,
    // which that supersedes. Further requests while it runs change nothing.
    void stop()
    {
        if (m_stopping)
            return;
        m_stopping = true;
        spawn(disconnect());
    }

private:
    QCoro::Task<> disconnect()
    {
        co_await switchOffAndRestoreNetwork(m_vpn, *m_context.desktopVpn, *m_context.clock);
        m_stopped->set();
    }

    AppContext& m_context;
    VpnService& m_vpn;
    Observable<QString>::ListenerId m_statusListener;
    std::unique_ptr<PeriodicTimer> m_speedTimer;
    bool m_stopping = false;
    std::shared_ptr<OneShot> m_stopped = OneShot::create();
};

int connect(CommandCall& call)
{
    if (!call.arguments.isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(call.arguments.first()));
    // The window's single-instance port, held for the whole session: a window started now
    // hands its start over to this listener and ends instead of running a second engine.
    QTcpServer instanceGuard;
    if (!instanceGuard.listen(QHostAddress::LocalHost, instance::kPort)) {
        printErr(QStringLiteral("tarnctl: TARN VPN is already running (127.0.0.1:%1 is taken). Close the "
                                "window first: tarnctl connect and the window never run at the same time.")
                     .arg(instance::kPort));
        return kFailed;
    }
    QObject::connect(&instanceGuard, &QTcpServer::newConnection, &instanceGuard, [&instanceGuard] {
        while (QTcpSocket* peer = instanceGuard.nextPendingConnection()) {
            // Read to the peer's end: a window whose hand-off fails runs on without a
            // listener, and closing first could make its write fail.
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->readAll(); });
            QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        }
        printErr(QStringLiteral("tarnctl: the window was not opened: tarnctl connect is running"));
    });

    try {
        call.context.subStore->load();
    } catch (const std::exception& error) {
        printErr(QStringLiteral("tarnctl: ") + QString::fromUtf8(error.what()));
        return kFailed;
    }
    ConnectSession session(call.context);
    const StopSignals stopSignals([&session] { session.stop(); });
    return runTask(session.run());
}

const CommandRegistration registration { { QStringLiteral("connect"), QStringLiteral("connect"),
    QStringLiteral(
        "Connects in the foreground like the app's power button: prints each status change "
        "(CONNECTING, CONNECTED, DISCONNECTED) and, while connected, the speed once a second. "
        "SIGINT or SIGTERM (Ctrl+C) disconnects: the core stops, the system proxy goes off, exit 0. "
        "Exit 1 with no servers, when the core lacks the right to set up the network, or when the tunnel "
        "does not come up. Never runs beside the window: "
        "refused while the window runs, and a window started meanwhile does not open."),
    connect } };

} // namespace
