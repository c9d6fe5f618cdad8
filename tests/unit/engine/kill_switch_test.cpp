// The kill switch on the manual clock: while the user's on stands and the switch is on, the
// block holds whenever the tunnel is not up, and every off gives the network back at once.
// Each moment is reached twice, with the switch on and off, over the journaling fake guard.
#include "engine/heal_pass.h"
#include "fake_platform_engine.h"
#include "model/kill_switch.h"

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The words the fake guard writes to the journal, used below to pick its calls out from the other
// entries.
const QString kHold = QStringLiteral("hold");
const QString kLift = QStringLiteral("lift");

// One engine, its switch set before the user's first action; tasks and a heal kept alive.
struct Rig final : FakePlatformEngine {
    // The base is a test fixture, but a rig is built by hand as an ordinary object, so that one
    // test can go through many fresh engines.
    explicit Rig(bool killSwitch) { killswitch::set(preferences, killSwitch); }
    // What a moment left suspended runs out, as the program's own teardown would have it.
    ~Rig() override
    {
        // This runs while the tasks and the heal still exist. Ten minutes is far longer than the
        // 30 s pauses, so suspended work can finish before the members it uses are destroyed.
        vpn->shutDown();
        clock.advance(std::chrono::minutes(10));
    }
    // Googletest declares this pure virtual, so it needs a body before a rig can be created
    // directly.
    void TestBody() override { }

    // A failed ASSERT leaves only this method, and the caller goes on. The first failure reported
    // is therefore the one to read.
    void connected()
    {
        runToEnd(vpn->connect(links), 10s);
        ASSERT_EQ(values.status.value(), status::kConnected);
    }
    void coresDie()
    {
        // The hook works on cores started from now on. One that is already running is left alone,
        // which is why callers can connect first and call this afterwards.
        platform.cores->onStart = [](FakeChildProcess& core) { core.exit(1); };
    }
    void failedConnect()
    {
        coresDie();
        runToEnd(vpn->connect(links), 30s);
        ASSERT_EQ(values.status.value(), status::kDisconnected);
    }
    // Takes over the task, so that a connect or restart can stay suspended after the moment's
    // function has returned.
    void keep(QCoro::Task<> task) { tasks.push_back(std::make_unique<TaskProbe<>>(std::move(task))); }
    void heal()
    {
        // The pass is a member because it goes on working over later clock steps, long after this
        // call.
        healPass = std::make_unique<HealPass>(clock, *vpn, values);
        healPass->start(4);
    }
    // Connected, then every start fails: the heal's reconnect loop waits out its 30 s pause.
    void inAHealLoopPause()
    {
        // The order matters: the connect needs a core that lives, and only the starts made by the
        // heal may fail. After 20 s the failed starts are over and the pause has not yet run out.
        connected();
        coresDie();
        heal();
        clock.advance(20s);
    }
    void turnSwitch(bool on)
    {
        // The preference is written before the engine is told, so that the new position is already
        // there when it acts.
        killswitch::set(preferences, on);
        vpn->killSwitchChanged();
    }
    // What the guard really does, as opposed to blocked(), which is what the user is told. They
    // differ in a restart with the switch off: the guard holds, but nothing is claimed.
    bool held() const { return platform.guard->held; }
    bool blocked() const { return values.blockedUntilTunnel.value(); }

    std::vector<std::unique_ptr<TaskProbe<>>> tasks;
    std::unique_ptr<HealPass> healPass;
};

// The reach function gets a new rig and must leave it standing at the named moment, because the
// checks follow without another clock step.
struct Moment {
    const char* name;
    std::function<void(Rig&)> reach;
    bool heldWithSwitch;
    bool heldWithoutSwitch; // the program's own restarts only
};

} // namespace

TEST(KillSwitch, HoldsWhileTheUsersOnStandsAndTheTunnelIsNotUp)
{
    const Moment moments[] = {
        { "a connect from off, inside its readiness wait",
            [](Rig& r) {
                r.keep(r.vpn->connect(r.links));
                // The clock stops 1.4 s into the connect, with the status still at connecting, so
                // the hold has to come before the outcome is known.
                r.clock.advance(400ms + 1s);
                ASSERT_EQ(r.values.status.value(), status::kConnecting);
            },
            true, false },
        { "a connect from off whose three starts failed", [](Rig& r) { r.failedConnect(); }, true, false },
        { "a connect with nothing to write",
            [](Rig& r) {
                r.links.clear();
                r.keep(r.vpn->connect(r.links));
                r.clock.advance(1s);
            },
            true, false },
        { "connected", [](Rig& r) { r.connected(); }, false, false },
        { "a dead tunnel (the health check's CONNECTING)",
            [](Rig& r) {
                r.connected();
                // The status is set by hand, with no call to the engine, so the block has to
                // follow the value itself.
                r.values.status.set(status::kConnecting);
            },
            true, false },
        { "a dead tunnel that answers again",
            [](Rig& r) {
                r.connected();
                r.values.status.set(status::kConnecting);
                r.values.status.set(status::kConnected);
            },
            false, false },
        { "a heal's restart, inside its readiness wait",
            [](Rig& r) {
                r.connected();
                r.heal();
                // 2.2 s after the heal began, its new core is started but not yet ready. The hold
                // belongs to the restart itself and so does not depend on the switch.
                r.clock.advance(800ms + 400ms + 1s);
            },
            true, true },
        { "a heal's reconnect loop, in its 30 s pause",
            [](Rig& r) {
                r.inAHealLoopPause();
                ASSERT_TRUE(r.healPass->running());
            },
            true, false },
        { "the heal ladder's give-up",
            [](Rig& r) {
                r.connected();
                // With two unanswered passes already counted, this heal gives up instead of
                // restarting again.
                r.vpn->healCounters().unansweredPasses = 2;
                r.heal();
                r.clock.advance(1s);
                ASSERT_EQ(r.values.status.value(), status::kDisconnected);
                ASSERT_EQ(r.values.nothingAnswered.value(), 1);
            },
            true, false },
        { "the heal ladder's give-up, while its core is still being ended",
            [](Rig& r) {
                r.connected();
                // Stopping the core takes 2 s and the check comes after 1 s. The status still says
                // connected, so a block that went by the status alone would come too late.
                r.platform.cores->stopTakes = 2s;
                r.vpn->healCounters().unansweredPasses = 2;
                r.heal();
                r.clock.advance(1s);
                ASSERT_EQ(r.values.status.value(), status::kConnected) << "the status is still the old one";
            },
            true, false },
        { "a heal with nothing to connect to",
            [](Rig& r) {
                r.connected();
                r.links.clear();
                r.heal();
                r.clock.advance(5s);
                ASSERT_EQ(r.values.status.value(), status::kDisconnected);
            },
            true, false },
        { "a revive's reconnect loop, in its 30 s pause",
            [](Rig& r) {
                r.connected();
                r.coresDie();
                // This is the core from connected(). The hook set just before makes every
                // replacement die as well, so the revive ends up in its loop, and 23 s later it is
                // in the pause.
                r.platform.cores->cores[0]->exit(2);
                r.clock.advance(3s + 20s);
            },
            true, false },
        { "a revive that gives up (revives used up)",
            [](Rig& r) {
                r.connected();
                // With three revives already counted, the next death of the core is not answered
                // with another one.
                r.vpn->healCounters().reviveCount = 3;
                r.platform.cores->cores[0]->exit(2);
                r.clock.advance(1s);
            },
            true, false },
        { "the user's restart, in its 600 ms pause",
            [](Rig& r) {
                r.connected();
                r.keep(r.vpn->restart());
                r.clock.advance(300ms);
            },
            true, true },
        { "the user's restart with nothing left to connect to",
            [](Rig& r) {
                r.connected();
                // Compare the heal with nothing to connect to, which stays blocked: when it is the
                // user's own restart that finds no links, the network is given back even with the
                // switch on.
                r.links.clear();
                r.runToEnd(r.vpn->restart(), 10s);
            },
            false, false },
        { "the user's off, at once, after a failed connect",
            [](Rig& r) {
                r.failedConnect();
                // The task is kept, not run to its end, and the clock stands still, so the lift
                // must happen in the first stretch of the disconnect.
                r.keep(r.vpn->disconnect());
            },
            false, false },
        { "the user's off, at once, during a heal's loop",
            [](Rig& r) {
                r.inAHealLoopPause();
                r.keep(r.vpn->disconnect());
            },
            false, false },
        { "the program's end after a failed connect",
            [](Rig& r) {
                r.failedConnect();
                r.vpn->shutDown();
            },
            false, false },
        { "the program's end inside a connect's readiness wait",
            [](Rig& r) {
                r.keep(r.vpn->connect(r.links));
                r.clock.advance(400ms + 1s);
                // The connect is still suspended when the engine shuts down. Its hold must go at
                // once, without waiting for that task to finish.
                r.vpn->shutDown();
            },
            false, false },
    };
    for (const Moment& moment : moments) {
        for (const bool killSwitch : { true, false }) {
            SCOPED_TRACE(std::string(moment.name) + (killSwitch ? ", switch on" : ", switch off"));
            // Each pass gets its own rig, torn down at the end of the pass, so no hold or counter
            // reaches the next one.
            Rig rig(killSwitch);
            moment.reach(rig);
            const bool expected = killSwitch ? moment.heldWithSwitch : moment.heldWithoutSwitch;
            EXPECT_EQ(rig.held(), expected);
            // The status line's claim is the switch's alone: the engine's own short holds say nothing.
            EXPECT_EQ(rig.blocked(), killSwitch && moment.heldWithSwitch);
        }
    }
}

TEST(KillSwitch, TurningTheSwitchActsAtOnceOnlyWhereTheUsersOnStandsWithoutATunnel)
{
    // The switch starts at from and is turned to the opposite. An empty journal means the turn
    // makes no call to the guard at all, not even a needless lift.
    struct Toggle {
        const char* name;
        bool from;
        std::function<void(Rig&)> reach;
        QStringList journal; // the guard's calls the turn makes at once
        bool heldAfter;
    };
    // A failed connect leaves the user's on standing, so turning the switch on then blocks. After
    // the user's off the same turn does nothing.
    const Toggle toggles[] = {
        { "off, while blocked after a failed connect", true, [](Rig& r) { r.failedConnect(); }, { kLift },
            false },
        { "on, after a failed connect", false, [](Rig& r) { r.failedConnect(); }, { kHold }, true },
        { "on, in a heal's loop pause", false, [](Rig& r) { r.inAHealLoopPause(); }, { kHold }, true },
        { "on, while connected", false, [](Rig& r) { r.connected(); }, {}, false },
        { "off, while connected", true, [](Rig& r) { r.connected(); }, {}, false },
        { "on, while off", false, [](Rig& r) { r.runToEnd(r.vpn->disconnect()); }, {}, false },
        { "on, after a failed connect and the user's off", false,
            [](Rig& r) {
                r.failedConnect();
                r.runToEnd(r.vpn->disconnect());
            },
            {}, false },
        { "off, inside the engine's own restart: its hold stays", true,
            [](Rig& r) {
                r.connected();
                r.keep(r.vpn->restart());
                r.clock.advance(300ms);
            },
            {}, true },
    };
    for (const Toggle& toggle : toggles) {
        SCOPED_TRACE(toggle.name);
        Rig rig(toggle.from);
        toggle.reach(rig);
        // Empties the journal, so that holds and lifts made on the way to this moment are not
        // counted as the turn's own.
        rig.journal.take();
        rig.turnSwitch(!toggle.from);
        EXPECT_EQ(rig.journalOf({ kHold, kLift }), toggle.journal);
        EXPECT_EQ(rig.held(), toggle.heldAfter);
        // In the last row from is true and heldAfter is true: the guard still holds for the
        // restart, but the switch is now off, so blocked() must be false.
        EXPECT_EQ(rig.blocked(), !toggle.from && toggle.heldAfter);
    }
}

TEST(KillSwitch, TheOwnRestartsHoldIsLiftedByItsConnectOnceTheSwitchIsOff)
{
    Rig rig(true);
    rig.connected();
    TaskProbe<> restart(rig.vpn->restart());
    rig.clock.advance(300ms);
    // Turned off in the middle of the restart's pause, where the hold stays, as the last row above
    // shows. The question is who lets go of it later.
    rig.turnSwitch(false);
    // The starts still to come now fail, so the restart ends without a tunnel and cannot lift the
    // hold by connecting.
    rig.coresDie();
    rig.clock.advance(30s);
    ASSERT_TRUE(restart.done());
    EXPECT_EQ(rig.values.status.value(), status::kDisconnected);
    EXPECT_FALSE(rig.held()) << "the restart's give-up gives the network back without the switch";
}

TEST(KillSwitch, AFailedConnectStaysBlockedThroughTimeUntilTheUsersOff)
{
    Rig rig(true);
    rig.failedConnect();
    rig.clock.advance(std::chrono::hours(1));
    EXPECT_TRUE(rig.held());
    // The journal was never emptied, so it covers the rig's whole life: the failed starts and the
    // hour after them add neither a second hold nor a lift.
    EXPECT_EQ(rig.journalOf({ kHold, kLift }), QStringList { kHold }) << "one hold, never let go";
    TaskProbe<> off(rig.vpn->disconnect());
    // No clock step lies between the disconnect and this check, so the network is back before any
    // waiting in the stop.
    EXPECT_FALSE(rig.held()) << "before the off's own stop";
    EXPECT_FALSE(rig.blocked());
    rig.clock.advance(30s);
    ASSERT_TRUE(off.done());
    // Checked once more after the stop has finished, because ending the core and changing the
    // status must not bring the block back.
    EXPECT_FALSE(rig.held());
}
