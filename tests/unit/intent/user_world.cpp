/*
 * Assembles the desktop program over in-memory fakes and drives it from a manual clock. Tool runs
 * pass from the engine through TimedRunner, which stamps start and return, to the fake runner,
 * which asks replyTo for an answer; replyTo also keeps the proxy values that "reg" writes. User
 * actions prepare a fake's answer, then press the controller, and some then advance the clock so
 * the suspended work lands. The checks at the end read back the timed runs, the preferences and
 * the debug file.
 */
#include "user_world.h"

#include "model/kill_switch.h"
#include "service/network_restore.h"
#include "ui/home_texts.h"

#include <QFile>

QCoro::Task<ProcessResult> TimedRunner::run(QString program, QStringList arguments,
    std::optional<std::chrono::milliseconds> limit, OnTimeout onTimeout)
{
    // The record is stored before the wait, so a run that never returns still stands in `runs`,
    // with returnedAt empty. It is shared because the vector may grow and move its elements while
    // this coroutine is suspended. The program name is copied here, before the call below moves it
    // away.
    const auto record = std::make_shared<ToolRun>(ToolRun { program, arguments.value(0), m_clock.now(), {} });
    runs.push_back(record);
    ProcessResult result = co_await m_inner.run(std::move(program), std::move(arguments), limit, onTimeout);
    record->returnedAt = m_clock.now();
    record->killed = !result.finished;
    co_return result;
}

UserWorld::UserWorld()
{
    runner.reply = [this](const ProcessCall& call) { return replyTo(call); };
    runner.onStart = [this](FakeChildProcess& core) {
        // Each start uses up one count: with badStarts at 2, the next two cores exit with code 1
        // and the third lives.
        if (badStarts > 0) {
            --badStarts;
            core.exit(1);
        }
    };
    subscriptions.delay = 0ms; // picks and imports land at the press
    subscriptions.setSubscription(makeSubscription({ "Amsterdam", "Berlin", "Cairo" }));
    totals.fallback = TrafficTotals { 1000, 1000 };

    // The engine gets the timed runner, not the inner one, or its runs would go unrecorded. The
    // address list is a callback, so changing adapterPresent later takes effect at the next query.
    DesktopPlatform platform = windowsToolsPlatform(clock, timedRunner, binDir.path(),
        [this] { return adapterPresent ? QStringList { "172.19.0.5" } : QStringList(); });
    // The raw pointer is taken before ownership moves into the platform and on to the engine, so
    // `guard` must not be used once the engine is gone.
    auto journalingGuard = std::make_unique<FakeTrafficGuard>(clock, guardJournal);
    guard = journalingGuard.get();
    platform.guard = std::move(journalingGuard);
    engine = std::make_unique<DesktopVpn>(DesktopVpnDeps {
        .clock = clock,
        .preferences = preferences,
        .values = values,
        .config = CoreConfigFunctions {
            .build = [](const QStringList&, bool, qint64, bool, const std::string&) { return std::string("{\"inbounds\":[]}"); },
            .useLocalRuleSets = [](const std::string& config) { return config; },
            .applyBypass = [](const std::string& config, bool) { return config; },
        },
        .linksToConnect = [this] { return subscriptions.linksToConnect(); },
        .appSupportDir = [this] { return dataDir.path(); },
        .platform = std::move(platform),
    });
    poll = std::make_unique<StatsPoll>(clock, totals, probe, *engine, values);
    // The poll needs the engine in its constructor, so the engine can only be given the poll's
    // start and stop afterwards, before anything connects.
    engine->setStatsPoll({ [this] { poll->start(); }, [this] { poll->stop(); } });
    service
        = std::make_unique<VpnService>(values, *engine, [this] { return subscriptions.linksToConnect(); });
    vpnControl = std::make_unique<ServiceVpnControl>(*service);
    controller = std::make_unique<HomeController>(
        neighbours.services(subscriptions, *vpnControl, values, preferences, clock));

    tray = std::make_unique<DesktopTray>(DesktopTray::Parts {
        .window = window,
        .tray = trayIcon,
        .clock = clock,
        .killOtherInstances = []() -> QCoro::Task<> { co_return; },
        .disconnectVpn
        = [this]() -> QCoro::Task<> { co_await switchOffAndRestoreNetwork(*service, *engine, clock); },
        .togglePower = [this] { controller->toggle(); },
        .trayIconPath = "/x/tray.ico",
    });
    tray->init();
    controller->initState();
    sessionEnd = std::make_unique<SessionEnd>(SessionEnd::Parts {
        .restoreNetwork = [this] { return switchOffAndRestoreNetwork(*service, *engine, clock); },
        .holdShutdown = [](const QString&) {},
        .releaseShutdown = [] {},
        // The handler runs the program's own loop in place; here that is the manual clock.
        .waitInPlace =
            [this](std::shared_ptr<OneShot> done, std::chrono::milliseconds limit) {
                // The deadline is fixed once, and work that is already done costs no time. Short
                // steps let the restore's own timers fire in between; without them the wait would
                // only end at its limit.
                const Instant until = clock.now() + limit;
                while (!done->isSet() && clock.now() < until)
                    clock.advance(10ms);
            },
        .limit = network_restore::kLimit,
    });
}

UserWorld::~UserWorld()
{
    // What is still suspended runs out, as the program's own teardown would have it.
    controller->dispose();
    // This runs before the members are destroyed, so coroutines resumed by the release or by the
    // clock still find the service, the fakes and the preferences alive.
    engine->shutDown();
    runner.releaseHung();
    clock.advance(std::chrono::minutes(1));
}

FakeReply UserWorld::replyTo(const ProcessCall& call)
{
    FakeReply reply;
    if (const auto takes = toolTakes.find(call.program); takes != toolTakes.end())
        reply.takes = takes->second;
    // The count in the map itself goes down, so toolHangs["reg"] = 2 hangs the next two runs and
    // the third answers.
    if (auto hangs = toolHangs.find(call.program); hangs != toolHangs.end() && hangs->second > 0) {
        --hangs->second;
        reply.hang = true;
    }
    if (call.program != QLatin1String("reg"))
        return reply;
    const QStringList& arguments = call.arguments;
    if (arguments.value(0) == QLatin1String("query")) {
        reply.standardOutput = "    ProxyServer    REG_SZ    " + m_proxyServer.toUtf8() + "\r\n";
        return reply;
    }
    // A write that hangs never lands.
    if (reply.hang)
        return reply;
    // In "add, key, /v, ProxyEnable, /t, REG_DWORD, /d, 1, /f" the value's name is at index 3 and
    // its data, "1", follows "/d".
    const QString value = arguments.value(arguments.indexOf(QStringLiteral("/d")) + 1);
    if (arguments.value(3) == QLatin1String("ProxyEnable"))
        m_proxyEnable = value;
    else if (arguments.value(3) == QLatin1String("ProxyServer"))
        m_proxyServer = value;
    return reply;
}

void UserWorld::makeHealthy()
{
    // The proxy values and adapterPresent are left as they are: leftovers of earlier trouble do
    // not vanish because the tools work again.
    toolTakes.clear();
    toolHangs.clear();
    badStarts = 0;
    probe.alive = true;
    probe.takes = 0ms;
    // A run that hangs already keeps hanging: only its bound ends it.
}

void UserWorld::pickServer(const QString& name)
{
    neighbours.sheets.answer = name;
    controller->pickServer();
    clock.advance(0us); // the store's selection lands at once
}

void UserWorld::flipKillSwitch()
{
    neighbours.sheets.answer = menukey::kKillSwitch;
    controller->openMenu();
    clock.advance(0us); // the menu's answer lands at once
}

bool UserWorld::killSwitchOn() const
{
    return killswitch::isOn(preferences);
}

void UserWorld::importSubscription()
{
    // The counter makes each import differ from the last: the first brings Dublin1 and Essen, the
    // second Dublin2 and Essen, each from its own link. The clock is not advanced here, so that is
    // left to the caller.
    ++m_imports;
    subscriptions.importResult = makeSubscription({ QStringLiteral("Dublin%1").arg(m_imports), "Essen" });
    neighbours.desktop.clipboard = QStringLiteral("https://sub.example/u/%1").arg(m_imports);
    controller->pasteFromClipboard();
}

void UserWorld::quitFromTray()
{
    // The entry is found by its key, so a test does not depend on the number the tray gave it.
    for (const auto& entry : tray->menu()) {
        if (entry.key == QLatin1String("quit"))
            trayIcon.listener.menuItemChosen(entry.number);
    }
}

void UserWorld::endSession(bool announced)
{
    if (announced) {
        sessionEnd->coming();
        sessionEnd->happening();
    } else {
        sessionEnd->endsNow();
    }
}

QStringList UserWorld::debugLines() const
{
    QFile file(dataDir.filePath(QStringLiteral("speed_debug.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Everything up to the first double space, the time stamp, is cut: "2026-12-17T21:04:05.123
    // health=OK down=1" gives "health=OK down=1". Later double spaces stay.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.section(QStringLiteral("  "), 1);
    return lines;
}

QStringList UserWorld::toolRunsOutOfBounds() const
{
    QStringList out;
    for (const auto& run : timedRunner.runs) {
        // A run that returns exactly at its bound passes. One still under way is reported as never
        // returned, so ask only after the clock has moved past the bounds.
        const auto bound = run->program == QLatin1String("powershell") ? 25s : 10s;
        if (!run->returnedAt)
            out << run->program + QLatin1Char(' ') + run->verb + QStringLiteral(" never returned");
        else if (*run->returnedAt - run->startedAt > bound)
            out << run->program + QLatin1Char(' ') + run->verb
                    + QStringLiteral(" took longer than its bound");
    }
    return out;
}

int UserWorld::runsOf(const QString& program, const QString& verb) const
{
    return int(std::count_if(timedRunner.runs.begin(), timedRunner.runs.end(),
        [&](const auto& run) { return run->program == program && (verb.isEmpty() || run->verb == verb); }));
}

bool UserWorld::advanceUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const Instant until = clock.now() + limit;
    // The condition is tested before the limit, so one that already holds moves no time and one
    // met by the last step still counts. With a limit of 250 ms the steps end at 100, 200 and 300
    // ms, and only then comes false.
    while (!condition()) {
        if (clock.now() >= until)
            return false;
        clock.advance(100ms);
    }
    return true;
}
