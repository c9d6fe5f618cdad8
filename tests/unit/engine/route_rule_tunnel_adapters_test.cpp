// The adapter's leftovers on Linux: tarn-netclean beside the program, bounded, never failing.
#include "captured_warnings.h"
#include "engine/route_rule_tunnel_adapters.h"
#include "fake_process_runner.h"
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString kNetclean = QStringLiteral("/opt/tarn/tarn-netclean");

class RouteRuleTunnelAdaptersTest : public ::testing::Test {
protected:
    // A test sets the tool's outcome through the netclean field: the reply is read anew at each
    // call, so assigning it after construction is enough, and a field left at its default makes
    // the run succeed.
    RouteRuleTunnelAdaptersTest()
    {
        runner.reply = [this](const ProcessCall&) { return netclean; };
    }
    QString engineWarnings() const { return warnings.in(QStringLiteral("tarn.engine")).join(u'\n'); }

    ManualClock clock;
    FakeProcessRunner runner { clock };
    FakeReply netclean;
    CapturedWarnings warnings;
    QStringList addresses;
    // Declared last because members are built in order: the adapters take the runner, which takes
    // the clock. The lambda reads addresses when it is called, so a test may change the list at
    // any time.
    RouteRuleTunnelAdapters adapters { runner, QStringLiteral("/opt/tarn"), [this] { return addresses; } };
};

} // namespace

TEST_F(RouteRuleTunnelAdaptersTest, RunsTarnNetcleanBesideTheProgram)
{
    const std::pair<bool, QStringList> cases[] = {
        { false, {} },
        { true, { QStringLiteral("--include-active") } },
    };
    for (const auto& [includeActive, arguments] : cases) {
        runner.calls.clear();
        TaskProbe<> remove(adapters.removeStale(includeActive));
        ASSERT_TRUE(remove.done() && !remove.failed());
        // Compares the entire call list, so an extra run, another limit or a softer timeout action
        // fails here too.
        EXPECT_EQ(runner.calls, std::vector<ProcessCall>({ { kNetclean, arguments, 5s, OnTimeout::Kill } }))
            << includeActive;
    }
    EXPECT_TRUE(engineWarnings().isEmpty()) << engineWarnings().toStdString();
}

TEST_F(RouteRuleTunnelAdaptersTest, FailuresLeaveOneWarningAndFailNothing)
{
    struct Case {
        const char* what;
        FakeReply reply;
        std::chrono::milliseconds until;
        const char* warning;
    };
    // The until column is how long the removal may stay pending. With 0ms it must be over before
    // the clock moves; 5000ms matches the tool's 5 s limit, so the hung case is still pending at
    // 4999 ms and done 1 ms later.
    const Case cases[] = {
        { "missing", { .failToStart = true }, 0ms, "removing the tunnel's leftovers failed" },
        { "refused", { .exitCode = 1 }, 0ms, "removing the tunnel's leftovers failed" },
        { "hung", { .hang = true }, 5000ms, "took too long" },
    };
    for (const Case& c : cases) {
        warnings.clear();
        netclean = c.reply;
        TaskProbe<> remove(adapters.removeStale(false));
        if (c.until > 0ms) {
            clock.advance(c.until - 1ms);
            EXPECT_FALSE(remove.done()) << c.what << ": released before its limit";
            clock.advance(1ms);
        }
        EXPECT_TRUE(remove.done() && !remove.failed()) << c.what;
        EXPECT_EQ(warnings.in(QStringLiteral("tarn.engine")).size(), 1)
            << c.what << engineWarnings().toStdString();
        EXPECT_TRUE(engineWarnings().contains(QLatin1String(c.warning)))
            << c.what << engineWarnings().toStdString();
        runner.releaseHung();
    }
}

TEST_F(RouteRuleTunnelAdaptersTest, PresenceIsTheCoreAddressOnAnInterface)
{
    const std::pair<QStringList, bool> cases[] = {
        { {}, false },
        { { QStringLiteral("172.19.0.6") }, false },
        { { QStringLiteral("10.0.0.2"), QStringLiteral("172.19.0.5") }, true },
    };
    for (const auto& [list, present] : cases) {
        addresses = list;
        EXPECT_EQ(adapters.present(), present) << list.join(u',').toStdString();
    }
}
