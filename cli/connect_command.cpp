// tarnctl connect: the app's power button without the window. It connects through the same
// service as the app, prints each status change and, while connected, the home screen's
// speed line once a second, and disconnects on SIGINT, SIGTERM or SIGHUP, when its output goes
// away, or when the session ends.
#include "command_table.h"
#include "instance_guard.h"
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
#include "startup/platform_session_end.h"
#include "subscriptions/sub_store.h"
#include "ui/home_texts.h"
#include "ui/privilege_text.h"
#include "ui/start_failure_text.h"
#include "ui/tarn_format.h"

#include <QTimer>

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
        m_stopSoon.setSingleShot(true);
        QObject::connect(&m_stopSoon, &QTimer::timeout, [this] { stop(); });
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
            // The core did not come up: nothing is left running. The cause, when the engine
            // knows it, in the window's words; the core's own are in its log.
            const std::optional<StartFailure> failure = m_vpn.values().startFailure.value();
            stop();
            co_await OneShot::wait(m_stopped);
            printErr(failure
                    ? QStringLiteral("tarnctl: the tunnel did not come up: ") + startFailureText(*failure)
                    : QStringLiteral("tarnctl: the tunnel did not come up; the core's own words are in %1")
                          .arg(QLatin1String(corecontract::kCoreLogFileName)));
            co_return kFailed;
        }
        co_await OneShot::wait(m_stopped);
        co_return 0;
    }

    // stop(), from the event loop: asked from inside the engine's publishing (a status line that
    // could not be printed), a disconnect started there would run ahead of the connect's own
    // next steps.
    void stopSoon() { m_stopSoon.start(0); }

    // Disconnects (core stopped, system proxy off) at once, also in the middle of a connect,
    // which that supersedes. Further requests while it runs change nothing.
    void stop()
    {
        if (m_stopping)
            return;
        m_stopping = true;
        spawn(disconnect());
    }

    // The session ends: the same stop, answered once the network is restored (or the
    // restore's limit passed), as the session-end hold needs it.
    QCoro::Task<bool> stopForSessionEnd()
    {
        stop();
        const auto stopped = m_stopped;
        co_await OneShot::wait(stopped);
        co_return m_restoredInTime;
    }

private:
    QCoro::Task<> disconnect()
    {
        m_restoredInTime
            = co_await switchOffAndRestoreNetwork(m_vpn, *m_context.desktopVpn, *m_context.clock);
        m_stopped->set();
    }

    AppContext& m_context;
    VpnService& m_vpn;
    Observable<QString>::ListenerId m_statusListener;
    std::unique_ptr<PeriodicTimer> m_speedTimer;
    QTimer m_stopSoon;
    bool m_stopping = false;
    bool m_restoredInTime = false;
    std::shared_ptr<OneShot> m_stopped = OneShot::create();
};

int connect(CommandCall& call)
{
    if (!call.arguments.isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(call.arguments.first()));
    // Held for the whole session: a window started now hands its start over to this listener
    // and ends instead of running a second engine.
    const InstanceGuard instanceGuard(QStringLiteral("tarnctl connect is running"));
    if (!instanceGuard.held()) {
        printErr(QStringLiteral("tarnctl: TARN VPN is already running (127.0.0.1:%1 is taken). Close the "
                                "window first: tarnctl connect and the window never run at the same time.")
                     .arg(instance::kPort));
        return kFailed;
    }

    try {
        call.context.subStore->load();
    } catch (const std::exception& error) {
        printErr(QStringLiteral("tarnctl: ") + QString::fromUtf8(error.what()));
        return kFailed;
    }
    ConnectSession session(call.context);
    const StopSignals stopSignals([&session] { session.stop(); });
    const PlatformSessionEnd sessionEnd(
        [&session] { return session.stopForSessionEnd(); }, nullptr, PlatformSessionEnd::Window::Hidden);
    // A reader that went away or a terminal that closed: the same restore as Ctrl+C.
    onOutputFailure([&session] { session.stopSoon(); });
    const int exitCode = runTask(session.run());
    onOutputFailure(nullptr);
    return exitCode;
}

const CommandRegistration registration { { QStringLiteral("connect"), QStringLiteral("connect"),
    QStringLiteral(
        "Connects in the foreground like the app's power button: prints each status change "
        "(CONNECTING, CONNECTED, DISCONNECTED) and, while connected, the speed once a second. "
        "SIGINT, SIGTERM or SIGHUP (Ctrl+C, a closed terminal or console) disconnects: the core "
        "stops, the system proxy goes off, exit 0; so does a sign-out or shutdown, which waits for "
        "it, and a failed write (a reader that went away), with exit 1. "
        "Exit 1 with no servers, when the core lacks the right to set up the network, or when the tunnel "
        "does not come up, saying why. Never runs beside the window: "
        "refused while the window runs, and a window started meanwhile does not open."),
    connect } };

} // namespace
