/*
 * Runs heal passes on a manual clock against a fake tunnel control, then compares the log lines,
 * control calls and guard entries they leave. A pass holds traffic, stops the core, pauses 800 ms
 * and then reconnects, unless there is nothing to reconnect to or another action has raised the
 * generation. The fake's counters outlive a pass, so the node shift and the bypass choice build on
 * earlier passes. The recorded lists also accumulate until taken, so a test that runs several
 * passes has to drain them in between.
 */
#include "engine/heal_pass.h"
#include "engine_fakes.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class HealPassTest : public ::testing::Test {
protected:
    // Runs one pass to its end (90 s later, so the next may start).
    QStringList runPass()
    {
        EXPECT_TRUE(heal.mayStart());
        heal.start(4);
        clock.advance(90s);
        EXPECT_FALSE(heal.running());
        return engine.takeLines();
    }

    ManualClock clock;
    ConnectionValues values;
    FakeTunnelControl engine { clock };
    // Declared last because it is constructed from the clock, engine and values above, and members
    // initialize in declaration order.
    HealPass heal { clock, engine, values };
};

const QString kStart = QStringLiteral("heal=START fail=4");
const QString kOn = QStringLiteral("heal=BYPASS_ON (простой перезапуск не помог, пробую обход)");
const QString kOff = QStringLiteral("heal=BYPASS_OFF (обход не помог, возвращаю как было)");
QString next(int shift)
{
    return QStringLiteral("heal=NEXT_NODE shift=%1").arg(shift);
}

} // namespace

TEST_F(HealPassTest, BypassAlternationTable)
{
    struct Case {
        bool userBypass; // bypassOn: the user's TLS-fragment toggle for this connection
        std::vector<QStringList> passes;
        bool healBypassAfter;
    };
    // With the user's bypass off, the first pass only moves to the next node and later ones flip
    // the heal's own bypass: on, off, on, so four passes end with it on. With the user's bypass
    // already on there is nothing to flip.
    const Case cases[] = {
        { false,
            { { kStart, next(1) }, { kStart, kOn, next(2) }, { kStart, kOff, next(3) },
                { kStart, kOn, next(4) } },
            true },
        { true, { { kStart, next(1) }, { kStart, next(2) }, { kStart, next(3) } }, false },
    };
    for (const auto& c : cases) {
        // Restarts the shift, so the second case begins at 1 again instead of 5.
        engine.counters = {};
        values.bypassOn.set(c.userBypass);
        for (std::size_t i = 0; i < c.passes.size(); ++i)
            EXPECT_EQ(runPass(), c.passes[i]) << "bypass " << c.userBypass << ", pass " << i + 1;
        EXPECT_EQ(engine.counters.healBypass, c.healBypassAfter);
        EXPECT_EQ(engine.counters.healCount, qint64(c.passes.size()));
    }
}

TEST_F(HealPassTest, StopsTheCoreThenReconnectsAfter800Milliseconds)
{
    // The shift is raised by one and logged unwrapped: 41 becomes 42 although the fake has three
    // nodes.
    engine.counters.nodeShift = 41;
    heal.start(4);
    // No time has passed yet: start() itself runs the pass as far as its pause.
    EXPECT_EQ(engine.takeCalls(), QStringList { "stopCore" });
    // Held before the core went; the reconnect's own connect lifts it when it ends.
    EXPECT_EQ(engine.guard, QStringList { "hold" });
    EXPECT_TRUE(heal.running());
    clock.advance(799ms);
    EXPECT_TRUE(engine.calls.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(engine.takeCalls(), QStringList { "reconnect heal" });
    EXPECT_FALSE(heal.running());
    EXPECT_EQ(engine.takeLines(), (QStringList { kStart, next(42) }));
    EXPECT_FALSE(heal.mayStart()) << "the next pass waits 90 s from this start";
    // With the 800 ms already spent this makes 89.999 s since the start.
    clock.advance(89s + 199ms);
    EXPECT_FALSE(heal.mayStart());
    clock.advance(1ms);
    EXPECT_TRUE(heal.mayStart());
}

TEST_F(HealPassTest, NothingToReconnectToLeavesTheNetworkRestored)
{
    struct Case {
        QString source;
        bool reconnectAllowed;
    };
    const Case cases[] = { { QString(), true }, { QStringLiteral("tarn"), false } };
    for (const auto& c : cases) {
        values.status.set(status::kConnecting);
        engine.source = c.source;
        engine.reconnectAllowed = c.reconnectAllowed;
        engine.core = true;
        engine.wanted = true;
        const QStringList lines = runPass();
        EXPECT_EQ(lines.last(), QStringLiteral("heal=NO_SUB (ядро погашено, сеть возвращена)"));
        EXPECT_EQ(engine.takeCalls(), QStringList { "stopCore" });
        // Emptied here because runPass() leaves the guard list alone, and the second case would
        // otherwise see four entries.
        EXPECT_EQ(std::exchange(engine.guard, {}), (QStringList { "hold", "lift" }));
        EXPECT_EQ(values.status.value(), status::kDisconnected);
        EXPECT_FALSE(engine.core);
        EXPECT_FALSE(engine.wanted);
    }
}

TEST_F(HealPassTest, AUserActionDuringThePauseLeavesTheGuardToThatAction)
{
    heal.start(4);
    ++engine.connects; // the user's off or on during the 800 ms
    clock.advance(90s);
    EXPECT_EQ(engine.takeCalls(), QStringList { "stopCore" });
    EXPECT_EQ(engine.guard, QStringList { "hold" });
}

TEST_F(HealPassTest, AFailureIsLoggedAndClearsTheRunningFlag)
{
    engine.reconnectThrows = true;
    engine.reconnectTakes = 30s;
    heal.start(4);
    // The reconnect begins at 0.8 s and throws at 30.8 s, so the pass is still running at 30 s and
    // over at 31 s.
    clock.advance(30s);
    EXPECT_TRUE(heal.running());
    clock.advance(1s);
    EXPECT_FALSE(heal.running());
    EXPECT_EQ(engine.takeLines().last(), QStringLiteral("heal=FAIL connect blew up"));
    // 31 s + 59 s = 90 s from the start: a failed pass keeps the same spacing.
    clock.advance(59s);
    EXPECT_TRUE(heal.mayStart());
}
