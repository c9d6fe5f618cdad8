// The explorer: random programs of what the user does (power, another server, the RU switch,
// an import, the command line's connect, the tray's quit, the session's end) interleaved with what the
// machine does (a core that dies or starts badly, a tunnel that stops passing traffic, slow or failing
// probes, slow or hanging tools), run through the real controller, service, engine, poll and
// heal ladder on the manual clock. After each program the machine heals, the clock runs five
// minutes, and the machine must be as the user's last action left it.
//
// TARN_EXPLORER_SEED replays a run (its seed is printed), TARN_EXPLORER_PROGRAM one program of
// it, TARN_EXPLORER_PROGRAMS sets how many at most and TARN_EXPLORER_SECONDS for how long at most;
// TARN_EXPLORER_TRACE prints a program's tool runs, debug lines and status changes.
#include "captured_warnings.h"
#include "user_world.h"

#include "core/spawn.h"
#include "model/kill_switch.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>

namespace {

enum class Kind {
    Power,
    Pick,
    FlipRuDirect,
    FlipKillSwitch,
    Import,
    ServiceConnect, // the service's connect as the command line calls it, whatever the status
    CoreDies,
    BlackHole,
    TunnelBack,
    BadStarts,
    ProbeTakes,
    ToolTakes,
    ToolHangs,
};

struct Step {
    Kind kind;
    int amount = 0; // ms, a count, or the server's index
    QString tool;
    std::chrono::milliseconds then { 0 }; // the wait after it
};

enum class Ending { None, TrayQuit, SessionEnd, ForcedSessionEnd };

struct Program {
    bool killSwitch = false; // its position before the first step
    std::vector<Step> steps;
    Ending ending = Ending::None;
};

const char* const kTools[] = { "reg", "taskkill", "powershell" };
const char* const kServers[] = { "Amsterdam", "Berlin", "Cairo" };

std::string describe(const Step& step)
{
    std::ostringstream out;
    switch (step.kind) {
    case Kind::Power:
        out << "power";
        break;
    case Kind::Pick:
        out << "pick " << kServers[step.amount];
        break;
    case Kind::FlipRuDirect:
        out << "flip RU switch";
        break;
    case Kind::FlipKillSwitch:
        out << "flip kill switch";
        break;
    case Kind::Import:
        out << "import";
        break;
    case Kind::ServiceConnect:
        out << "tarnctl connect";
        break;
    case Kind::CoreDies:
        out << "core dies" << (step.amount ? ", the next three starts fail" : "");
        break;
    case Kind::BlackHole:
        out << "tunnel black-holes";
        break;
    case Kind::TunnelBack:
        out << "tunnel passes again";
        break;
    case Kind::BadStarts:
        out << step.amount << " bad core starts";
        break;
    case Kind::ProbeTakes:
        out << "probe takes " << step.amount << " ms";
        break;
    case Kind::ToolTakes:
        out << step.tool.toStdString() << " takes " << step.amount << " ms";
        break;
    case Kind::ToolHangs:
        out << step.tool.toStdString() << " hangs once";
        break;
    }
    out << ", wait " << step.then.count() << " ms";
    return out.str();
}

std::string describe(const Program& program)
{
    std::ostringstream out;
    out << "  kill switch " << (program.killSwitch ? "on" : "off") << " at the start\n";
    for (const Step& step : program.steps)
        out << "  " << describe(step) << "\n";
    switch (program.ending) {
    case Ending::None:
        break;
    case Ending::TrayQuit:
        out << "  tray quit\n";
        break;
    case Ending::SessionEnd:
        out << "  session ends\n";
        break;
    case Ending::ForcedSessionEnd:
        out << "  session ends by force\n";
        break;
    }
    return out.str();
}

Program randomProgram(std::mt19937_64& random)
{
    const auto below = [&](int n) { return int(random() % std::uint64_t(n)); };
    Program program;
    const int length = 2 + below(7);
    for (int i = 0; i < length; ++i) {
        Step step;
        const int roll = i == 0 && below(5) != 0 ? 0 : below(100);
        if (roll < 22)
            step.kind = Kind::Power;
        else if (roll < 32)
            step.kind = Kind::Pick;
        else if (roll < 39)
            step.kind = Kind::FlipRuDirect;
        else if (roll < 42)
            step.kind = Kind::FlipKillSwitch;
        else if (roll < 46)
            step.kind = Kind::Import;
        else if (roll < 48)
            step.kind = Kind::ServiceConnect;
        else if (roll < 58)
            step.kind = Kind::CoreDies;
        else if (roll < 65)
            step.kind = Kind::BlackHole;
        else if (roll < 69)
            step.kind = Kind::TunnelBack;
        else if (roll < 75)
            step.kind = Kind::BadStarts;
        else if (roll < 80)
            step.kind = Kind::ProbeTakes;
        else if (roll < 92)
            step.kind = Kind::ToolTakes;
        else
            step.kind = Kind::ToolHangs;
        step.tool = QString::fromLatin1(kTools[below(3)]);
        switch (step.kind) {
        case Kind::Pick:
            step.amount = below(3);
            break;
        case Kind::CoreDies:
            step.amount = below(2) ? 3 : 0;
            break; // and so many bad starts after it
        case Kind::BadStarts:
            step.amount = below(2) ? 3 : 1 + below(2);
            break; // three: a connect fails
        case Kind::ProbeTakes:
            step.amount = 100 * below(70);
            break;
        case Kind::ToolTakes:
            step.amount = 100 * below(25);
            break;
        default:
            break;
        }
        // Mostly within the sequences' waits, now and then to the end of a loop's 30 s pause
        // or past a heal's.
        const int wait = below(20);
        step.then = std::chrono::milliseconds(wait < 11 ? 100 * below(15)
                : wait < 16                             ? 100 * below(80)
                : wait < 18                             ? 100 * (250 + below(50))
                                                        : 1000 * (10 + below(50)));
        program.steps.push_back(step);
    }
    program.killSwitch = below(2) != 0;
    const int ending = below(10);
    program.ending = ending == 0 ? Ending::TrayQuit
        : ending == 1            ? Ending::SessionEnd
        : ending == 2            ? Ending::ForcedSessionEnd
                                 : Ending::None;
    return program;
}

enum class Wish { Off, On };

// Runs one program and answers what went wrong, empty when nothing did.
class ProgramRun {
public:
    explicit ProgramRun(const Program& program)
        : m_program(program)
    {
        killswitch::set(m_world.preferences, program.killSwitch);
        if (std::getenv("TARN_EXPLORER_TRACE")) {
            m_world.values.status.listen([this](const QString& status) {
                m_statuses
                    << QStringLiteral("%1 at %2 ms")
                           .arg(status)
                           .arg((m_world.clock.now() - Instant(std::chrono::seconds(1'700'000'000))).count()
                               / 1000);
            });
        }
        m_world.runner.onStart = [this](FakeChildProcess& core) {
            m_cores.push_back(Core { m_world.clock.now() });
            if (m_world.badStarts > 0) {
                --m_world.badStarts;
                ++m_outsideDeaths;
                m_cores.back().endedByTheMachine = true;
                core.exit(1);
            }
        };
    }

    QStringList go()
    {
        for (const Step& step : m_program.steps) {
            apply(step);
            waitChecking(step.then, 100ms);
        }
        end();
        m_world.makeHealthy();
        waitChecking(std::chrono::minutes(5), 1s);
        checkAsLeft();
        if (m_failures.isEmpty()) {
            // Nothing starts again by itself.
            const int starts = m_world.coreStarts();
            const QString status = m_world.status();
            waitChecking(std::chrono::minutes(2), 1s);
            if (m_world.coreStarts() != starts || m_world.status() != status)
                fail(QStringLiteral("it moved on its own after settling: %1 → %2, %3 more core starts")
                         .arg(status, m_world.status())
                         .arg(m_world.coreStarts() - starts));
        }
        if (std::getenv("TARN_EXPLORER_TRACE")) {
            for (const auto& run : m_world.timedRunner.runs)
                std::cout
                    << run->program.toStdString() << " " << run->verb.toStdString() << " "
                    << (run->startedAt - Instant(std::chrono::seconds(1'700'000'000))).count() / 1000 << " → "
                    << (run->returnedAt
                               ? (*run->returnedAt - Instant(std::chrono::seconds(1'700'000'000))).count()
                                   / 1000
                               : -1)
                    << std::endl;
            for (const QString& line : m_world.debugLines())
                std::cout << line.toStdString() << std::endl;
            for (const QString& change : m_statuses)
                std::cout << change.toStdString() << std::endl;
        }
        const QStringList outOfBounds = m_world.toolRunsOutOfBounds();
        for (const QString& run : outOfBounds)
            fail(QStringLiteral("tool run out of bounds: ") + run);
        return m_failures;
    }

private:
    void userActs(Wish wish)
    {
        m_wish = wish;
        m_actedAt = m_world.clock.now();
        m_outsideDeaths = 0;
        m_linesAtAction = m_world.debugLines().size();
        m_runsAtAction = m_world.timedRunner.runs.size();
    }

    void apply(const Step& step)
    {
        UserWorld& w = m_world;
        // As the power button sees it: a block the kill switch holds stands for the user's on.
        const bool active = w.status() != status::kDisconnected || w.values.blockedUntilTunnel.value();
        switch (step.kind) {
        case Kind::Power:
            if (!w.controller->busy())
                userActs(active ? Wish::Off : Wish::On);
            w.pressPower();
            break;
        case Kind::Pick:
            if (QString::fromLatin1(kServers[step.amount]) != w.subscriptions.selected() && active)
                userActs(Wish::On);
            w.pickServer(QString::fromLatin1(kServers[step.amount]));
            break;
        case Kind::FlipRuDirect:
            if (active)
                userActs(Wish::On);
            w.flipRuDirect();
            break;
        case Kind::FlipKillSwitch:
            w.flipKillSwitch(); // not an intent of its own: the guard follows it at once
            break;
        case Kind::Import:
            if (!w.controller->importing() && active)
                userActs(Wish::On);
            w.importSubscription();
            break;
        case Kind::ServiceConnect:
            userActs(Wish::On);
            spawn(w.service->connect());
            break;
        case Kind::CoreDies:
            if (const auto core = w.runner.lastChild(); core && core->running()) {
                ++m_outsideDeaths;
                m_cores.back().endedByTheMachine = true;
                w.badStarts = step.amount; // its revive does not come up at first
                core->exit(1);
            }
            break;
        case Kind::BlackHole:
            w.probe.alive = false;
            break;
        case Kind::TunnelBack:
            w.probe.alive = true;
            break;
        case Kind::BadStarts:
            w.badStarts = step.amount;
            break;
        case Kind::ProbeTakes:
            w.probe.takes = std::chrono::milliseconds(step.amount);
            break;
        case Kind::ToolTakes:
            w.toolTakes[step.tool] = std::chrono::milliseconds(step.amount);
            break;
        case Kind::ToolHangs:
            ++w.toolHangs[step.tool];
            break;
        }
    }

    void end()
    {
        switch (m_program.ending) {
        case Ending::None:
            return;
        case Ending::TrayQuit:
            userActs(Wish::Off);
            m_world.quitFromTray();
            break;
        case Ending::SessionEnd:
            userActs(Wish::Off);
            m_world.endSession(true);
            break;
        case Ending::ForcedSessionEnd:
            userActs(Wish::Off);
            m_world.endSession(false);
            break;
        }
    }

    // Moves the clock on, checking what must hold at every moment.
    void waitChecking(std::chrono::milliseconds total, std::chrono::milliseconds step)
    {
        for (auto waited = 0ms; waited < total && m_failures.isEmpty(); waited += step) {
            m_world.clock.advance(step);
            if (m_world.liveCores() > 1)
                fail(QStringLiteral("%1 cores run at once").arg(m_world.liveCores()));
            const int starts = m_world.coreStarts();
            const qint64 logSize
                = QFileInfo(m_world.dataDir.filePath(QStringLiteral("speed_debug.txt"))).size();
            if (m_world.status() != status::kConnecting || starts != m_startsSeen || logSize != m_logSizeSeen)
                m_progressAt = m_world.clock.now();
            bool retried = false;
            if (logSize != m_logSizeSeen) {
                const QStringList lines = m_world.debugLines();
                const auto heals = std::count_if(lines.begin(), lines.end(),
                    [](const QString& line) { return line.startsWith(QLatin1String("heal=START")); });
                if (heals != m_healsSeen)
                    m_healedAt = m_world.clock.now();
                m_healsSeen = heals;
                const auto retries = std::count_if(lines.begin(), lines.end(),
                    [](const QString& line) { return line.contains(QLatin1String("=RETRY")); });
                retried = retries != m_retriesSeen;
                m_retriesSeen = retries;
            }
            m_startsSeen = starts;
            m_logSizeSeen = logSize;
            checkCoreEnds();
            checkGuard(retried);
            if (m_world.clock.now() - m_progressAt > std::chrono::microseconds(120s))
                fail(QStringLiteral("\"CONNECTING\" for two minutes without a core start or a logged step"));
        }
    }

    // The program ends a core only when something after its start asked for that: a user's
    // action or a heal. Anything else is an activity cleaning up what is not its own.
    void checkCoreEnds()
    {
        for (std::size_t i = 0; i < m_cores.size(); ++i) {
            Core& core = m_cores[i];
            if (core.ended || m_world.runner.children.at(i)->running())
                continue;
            core.ended = true;
            const bool asked = m_actedAt >= core.startedAt || m_healedAt >= core.startedAt;
            if (!core.endedByTheMachine && !asked)
                fail(QStringLiteral("core %1 was ended with nothing after its start asking for it")
                         .arg(i + 1));
        }
    }

    // Where the traffic guard must stand at every moment: lifted after the user's off; held by
    // the kill switch whenever the user's on stands without a tunnel, and never claimed without
    // it; and, with the switch off, lifted in a reconnect loop's pauses (the engine's own holds
    // end with each connect).
    void checkGuard(bool retried)
    {
        const UserWorld& w = m_world;
        const bool held = w.trafficHeld();
        const bool tunnelUp = w.status() == status::kConnected && w.liveCores() == 1;
        const bool switchOn = w.killSwitchOn();
        if (m_wish == Wish::Off && held)
            fail(QStringLiteral("the guard is held after the user's off"));
        const bool mustBlock = switchOn && m_wish == Wish::On && !tunnelUp;
        if (mustBlock && !held)
            fail(QStringLiteral(
                "the kill switch is on, the user's on stands, no tunnel, and nothing is held"));
        if (w.values.blockedUntilTunnel.value() != mustBlock)
            fail(QStringLiteral("the status line says %1 while the kill switch %2")
                     .arg(w.values.blockedUntilTunnel.value() ? "blocked" : "not blocked",
                         mustBlock ? "holds" : "does not hold"));
        if (retried && !switchOn && held)
            fail(QStringLiteral("the guard is held in a reconnect loop's pause with the kill switch off"));
    }

    void checkAsLeft()
    {
        const UserWorld& w = m_world;
        const QStringList lines = w.debugLines();
        const QStringList since = lines.mid(m_linesAtAction);
        const bool up = w.status() == status::kConnected && w.liveCores() == 1 && w.poll->isRunning()
            && w.proxyEnable() == QLatin1String("1");
        const bool down = w.status() == status::kDisconnected && w.liveCores() == 0 && !w.poll->isRunning()
            && w.proxyEnable() != QLatin1String("1");
        const QString seen = QStringLiteral("status %1, %2 live cores, poll %3, ProxyEnable \"%4\"")
                                 .arg(w.status())
                                 .arg(w.liveCores())
                                 .arg(w.poll->isRunning() ? "running" : "stopped")
                                 .arg(w.proxyEnable());
        // A switch whose reg kept hanging past both its runs could not land.
        const auto& runs = w.timedRunner.runs;
        const bool regGaveOut = std::any_of(runs.begin() + qsizetype(m_runsAtAction), runs.end(),
            [](const auto& run) { return run->program == QLatin1String("reg") && run->killed; });
        // A loop's verdict after the user's last action belongs to a loop begun after it.
        bool loopBegun = false;
        for (const QString& line : since) {
            if (line.startsWith(QLatin1String("heal=START"))
                || line.startsWith(QStringLiteral("core=REVIVE попытка")))
                loopBegun = true;
            const bool verdict = line.contains(QLatin1String("=DONE"))
                || line.contains(QLatin1String("=RETRY")) || line.contains(QLatin1String("=GIVEUP"));
            if (verdict && !loopBegun)
                fail(QStringLiteral("a loop of an earlier action went on: ") + line);
        }
        if (w.trafficHeld() && (m_wish == Wish::Off || !w.killSwitchOn() || up))
            fail(QStringLiteral("the guard is still held, settled: ") + seen);
        if (m_wish == Wish::Off) {
            const bool downButTheProxy = w.status() == status::kDisconnected && w.liveCores() == 0
                && !w.poll->isRunning() && regGaveOut;
            if (!down && !downButTheProxy)
                fail(QStringLiteral("the user's off was not kept: ") + seen);
            if (!since.isEmpty())
                fail(QStringLiteral("%1 debug lines after the off, the first: ")
                         .arg(since.size())
                         .append(since.mid(0, 3).join(QStringLiteral(" | "))));
            return;
        }
        // On: up, unless the engine gave up in an orderly way after the user's last action.
        const bool gaveUp = std::any_of(since.begin(), since.end(), [](const QString& line) {
            return line.contains(QLatin1String("GIVEUP")) || line.contains(QLatin1String("REVIVE_SKIP"))
                || line.contains(QLatin1String("NO_SOURCE")) || line.contains(QLatin1String("NO_SUB"));
        });
        if (up || (down && (gaveUp || m_outsideDeaths >= 3)))
            return;
        const bool upButTheProxy
            = w.status() == status::kConnected && w.liveCores() == 1 && w.poll->isRunning();
        if (upButTheProxy && regGaveOut)
            return;
        fail(QStringLiteral("the user's on was not kept: ") + seen);
    }

    void fail(const QString& what) { m_failures << what; }

    const Program& m_program;
    UserWorld m_world;
    Wish m_wish = Wish::Off;
    int m_outsideDeaths = 0; // core deaths the machine caused since the user's last action
    qsizetype m_linesAtAction = 0;
    std::size_t m_runsAtAction = 0;
    int m_startsSeen = 0;
    qint64 m_logSizeSeen = 0;
    Instant m_progressAt = m_world.clock.now();
    struct Core {
        Instant startedAt;
        bool endedByTheMachine = false;
        bool ended = false;
    };
    std::vector<Core> m_cores;
    Instant m_actedAt = m_world.clock.now();
    Instant m_healedAt = m_world.clock.now() - std::chrono::hours(1);
    qsizetype m_healsSeen = 0;
    qsizetype m_retriesSeen = 0;
    QStringList m_failures;
    QStringList m_statuses;
};

// About half a minute of a test run either way: the sanitizers' build runs slower.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_EXPLORER_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TARN_EXPLORER_SANITIZED)
constexpr std::uint64_t kDefaultPrograms = 2000;
#else
constexpr std::uint64_t kDefaultPrograms = 4000;
#endif
constexpr std::uint64_t kDefaultSeconds = 35; // well inside the test's time limit

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

} // namespace

TEST(Explorer, TheMachineEndsAsTheUsersLastActionLeftIt)
{
    const std::uint64_t seed = fromEnvironment("TARN_EXPLORER_SEED",
        std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) % 1'000'000'007);
    const std::uint64_t programs = fromEnvironment("TARN_EXPLORER_PROGRAMS", kDefaultPrograms);
    const std::uint64_t only = fromEnvironment("TARN_EXPLORER_PROGRAM", ~std::uint64_t(0));
    std::cout << "explorer seed " << seed << " (TARN_EXPLORER_SEED=" << seed << " replays it)" << std::endl;
    // A slow or busy machine explores fewer programs rather than running into the test's time
    // limit; each program stands on its own seed, so the ones run are replayed the same.
    const auto budget = std::chrono::seconds(fromEnvironment("TARN_EXPLORER_SECONDS", kDefaultSeconds));
    const auto started = std::chrono::steady_clock::now();
    const CapturedWarnings warnings; // hung tools warn by design
    std::uint64_t index = 0;
    for (; index < programs && std::chrono::steady_clock::now() - started < budget; ++index) {
        if (only != ~std::uint64_t(0) && index != only)
            continue;
        std::mt19937_64 random(seed * 1'000'003 + index);
        const Program program = randomProgram(random);
        const QStringList failures = ProgramRun(program).go();
        ASSERT_TRUE(failures.isEmpty())
            << "program " << index << " of seed " << seed << " (TARN_EXPLORER_SEED=" << seed
            << " TARN_EXPLORER_PROGRAM=" << index << "):\n"
            << describe(program) << "went wrong:\n  " << failures.join(QStringLiteral("\n  ")).toStdString();
    }
    std::cout << "explorer ran " << index << " programs" << std::endl;
}
