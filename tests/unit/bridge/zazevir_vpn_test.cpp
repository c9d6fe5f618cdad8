/*
 * Runs the VPN client against a scripted plugin over an in-memory channel registry. A call goes
 * from client through platform to plugin, and its reply comes back as a value or a typed failure;
 * events sent by plugin climb the same layers to the stream listeners. Tasks are probed straight
 * after they start, as nothing here waits on the clock. Recorded method names and the listen and
 * cancel counts show what reached the native side.
 */
#include "bridge/method_channel_zazevir_vpn.h"
#include "bridge/zazevir_vpn.h"
#include "bridge/zazevir_vpn_exception.h"
#include "manual_clock.h"
#include "scripted_core_plugin.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Hands back a copy of the failure so a test can look into it. Another exception type is reported
// and rethrown; a task that succeeded ends in logic_error, as there is no E to return. EXPECT_TRUE
// is used because ASSERT_TRUE only compiles in functions returning void.
template <typename E, typename T> E failureOf(const TaskProbe<T>& probe)
{
    EXPECT_TRUE(probe.done());
    try {
        if (probe.failed())
            std::rethrow_exception(probe.error());
    } catch (const E& e) {
        return e;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected failure: " << other.what();
        throw;
    }
    ADD_FAILURE() << "no failure";
    throw std::logic_error("no failure");
}

// Members are built in this order and destroyed in reverse: plugin and platform are handed
// channels, and client is handed platform, so the order has to stay.
class ZazevirVpnTest : public ::testing::Test {
protected:
    ChannelRegistry channels;
    ManualClock clock;
    ScriptedCorePlugin plugin { channels };
    MethodChannelZazevirVpn platform { channels, clock };
    ZazevirVpn client { platform };
};

// Collects what one listener of a stream hears.
template <typename T> struct Heard {
    std::vector<T> events;
    std::vector<std::exception_ptr> errors;
    SubscriptionPtr subscription;

    // The callbacks hold this, so a Heard must stay where it is while subscribed. subscription is
    // declared last and therefore goes first, before the vectors the callbacks write to.
    void listen(EventStream<T>& stream)
    {
        subscription = stream.listen([this](const T& e) { events.push_back(e); },
            [this](std::exception_ptr e) { errors.push_back(e); });
    }
};

} // namespace

TEST_F(ZazevirVpnTest, InitializeSendsTheDefaultOptionsThenSyncsAndReadsTheVersion)
{
    plugin.reply("getSingboxVersion", MethodReply::success("sing-box version 1.12.4"));
    TaskProbe<> init(client.initialize());
    ASSERT_TRUE(init.done());
    EXPECT_FALSE(init.failed());
    EXPECT_EQ(
        plugin.methodsCalled(), (QStringList { "initialize", "syncRuntimeState", "getSingboxVersion" }));
    EXPECT_EQ(plugin.calls[0].argument, ChannelValue(SingboxRuntimeOptions {}.toMap()));
    EXPECT_TRUE(plugin.calls[1].argument.isNull());
    EXPECT_EQ(client.capabilities().version, (CoreSemver { 1, 12, 4 }));
    EXPECT_EQ(plugin.state.listens + plugin.stats.listens, 0);
}

TEST_F(ZazevirVpnTest, WithoutAPluginInitializeStopsAtItsFirstCallUnconverted)
{
    // A registry with no handler at all; the second case below is a plugin that answers
    // notImplemented. Both surface as NotImplementedError, whereas an error reply becomes a
    // ZazevirVpnException.
    ChannelRegistry desktop;
    MethodChannelZazevirVpn bare(desktop, clock);
    TaskProbe<> init(ZazevirVpn(bare).initialize());
    failureOf<NotImplementedError>(init);

    plugin.reply("initialize", MethodReply::notImplemented());
    TaskProbe<> unknown(client.initialize());
    failureOf<NotImplementedError>(unknown);
    EXPECT_EQ(plugin.methodsCalled(), QStringList { "initialize" });
}

TEST_F(ZazevirVpnTest, APlatformErrorEndsTheSequenceAsTheBridgesOwnError)
{
    // Without a message the exception falls back to "Platform call failed". The call list stops at
    // syncRuntimeState, so the version is not read after a failed sync.
    plugin.reply("syncRuntimeState", MethodReply::error("E_SYNC", std::nullopt, ChannelValue()));
    TaskProbe<> init(client.initialize());
    const auto error = failureOf<ZazevirVpnException>(init);
    EXPECT_EQ(
        error.toString(), "ZazevirVpnException(code: E_SYNC, message: Platform call failed, details: null)");
    EXPECT_EQ(plugin.methodsCalled(), (QStringList { "initialize", "syncRuntimeState" }));
}

// An error reply to the version call leaves version empty and initialize() still succeeds. A reply
// of the wrong kind, the number 112 in place of text, and an unimplemented method still fail it.
TEST_F(ZazevirVpnTest, TheVersionReadToleratesPlatformErrorsOnly)
{
    plugin.reply("getSingboxVersion", MethodReply::error("E_VERSION", QStringLiteral("unknown")));
    TaskProbe<> tolerated(client.initialize());
    EXPECT_TRUE(tolerated.done());
    EXPECT_FALSE(tolerated.failed());
    EXPECT_EQ(client.capabilities().version, std::nullopt);

    plugin.reply("getSingboxVersion", MethodReply::success(112));
    TaskProbe<> wrongKind(client.initialize());
    failureOf<BridgeReplyError>(wrongKind);

    plugin.reply("getSingboxVersion", MethodReply::notImplemented());
    TaskProbe<> unknown(client.initialize());
    failureOf<NotImplementedError>(unknown);
}

TEST_F(ZazevirVpnTest, GetStateMapsTextOrNothingAndRefusesOtherReplies)
{
    const std::pair<ChannelValue, VpnConnectionState> cases[] = {
        { "connected", VpnConnectionState::connected },
        { "preparing", VpnConnectionState::preparing },
        { ChannelValue(), VpnConnectionState::disconnected },
    };
    for (const auto& [reply, state] : cases) {
        plugin.reply("getState", MethodReply::success(reply));
        TaskProbe<VpnConnectionState> probe(client.getState());
        EXPECT_EQ(probe.result(), state);
    }
    // The state stream accepts this map form, but a reply to getState must not use it.
    plugin.reply("getState", MethodReply::success(ChannelValue::Map { { "state", "connected" } }));
    TaskProbe<VpnConnectionState> map(client.getState());
    failureOf<BridgeReplyError>(map);

    plugin.reply("getState", MethodReply::error("E_STATE", QStringLiteral("busy"), 5));
    TaskProbe<VpnConnectionState> refused(client.getState());
    EXPECT_EQ(failureOf<ZazevirVpnException>(refused).details(), ChannelValue(5));
}

// For first, six events shrink to three: the first three sends give connected once, "Connected"
// and the map without a state both read as disconnected, then comes connecting. second gets the
// last four and must hear connected again, so the last value has to be remembered per listener.
TEST_F(ZazevirVpnTest, StateEventsBareOrInAMapPassOnlyChangesPerListener)
{
    using S = VpnConnectionState;
    Heard<S> first;
    first.listen(client.stateStream());
    ASSERT_TRUE(plugin.state.listening());
    plugin.state.send("connected");
    plugin.state.send(ChannelValue::Map { { "state", "connected" } });
    Heard<S> second; // joins late: its first event is new to it
    second.listen(client.stateStream());
    plugin.state.send(ChannelValue::Map { { "state", "connected" }, { "extra", 1 } });
    plugin.state.send("Connected");
    plugin.state.send(ChannelValue::Map { { "other", "connecting" } });
    plugin.state.send("connecting");
    plugin.state.error("E_STATE");

    EXPECT_EQ(first.events, (std::vector<S> { S::connected, S::disconnected, S::connecting }));
    EXPECT_EQ(second.events, (std::vector<S> { S::connected, S::disconnected, S::connecting }));
    EXPECT_EQ(first.errors.size(), 1u);
}

TEST_F(ZazevirVpnTest, StatsEventsConvertWithErrorsAsErrorEventsAndLaterEventsStillArrive)
{
    Heard<VpnRuntimeStats> heard;
    heard.listen(client.statsStream());
    // Text is parsed, and fractions are cut, not rounded: 2048.9 gives 2048.
    plugin.stats.send(ChannelValue::Map { { "downloadSpeed", "2048" }, { "uploadSpeed", 2048.9 } });
    // An event that is not a map counts as empty stats, not as an error.
    plugin.stats.send(ChannelValue::List { 1, 2 });
    plugin.stats.send("fast");
    plugin.stats.send(ChannelValue::Map { { "downloadSpeed", std::nan("") } });
    plugin.stats.send(ChannelValue::Map { { "connectedAt", 8'640'000'000'000'001 } });
    plugin.stats.error("E_STATS");
    plugin.stats.send(ChannelValue::Map { { "activeConnections", 4 } });

    ASSERT_EQ(heard.events.size(), 4u);
    EXPECT_EQ(heard.events[0].downloadSpeed, 2048);
    EXPECT_EQ(heard.events[0].uploadSpeed, 2048);
    // The map carries no time, so the stats are stamped from the clock, which this test leaves
    // standing.
    EXPECT_EQ(heard.events[0].updatedAt, clock.now());
    EXPECT_EQ(heard.events[1], VpnRuntimeStats::empty());
    EXPECT_EQ(heard.events[2], VpnRuntimeStats::empty());
    EXPECT_EQ(heard.events[3].activeConnections, 4);

    // Errors in send order: the NaN speed, the connectedAt value, the plugin's own error. None
    // ends the stream, as the activeConnections event sent last is still heard.
    ASSERT_EQ(heard.errors.size(), 3u);
    EXPECT_THROW(std::rethrow_exception(heard.errors[0]), StatsConversionError);
    EXPECT_THROW(std::rethrow_exception(heard.errors[1]), StatsConversionError);
    EXPECT_THROW(std::rethrow_exception(heard.errors[2]), PlatformError);
}

TEST_F(ZazevirVpnTest, ClientsShareOneListenPerChannelAndOnlyStatsLetsGo)
{
    ZazevirVpn other(platform);
    Heard<VpnConnectionState> stateA, stateB;
    Heard<VpnRuntimeStats> statsA, statsB;
    stateA.listen(client.stateStream());
    stateB.listen(other.stateStream());
    statsA.listen(client.statsStream());
    statsB.listen(other.statsStream());
    EXPECT_EQ(plugin.state.listens, 1);
    EXPECT_EQ(plugin.stats.listens, 1);

    plugin.state.send("connected");
    plugin.stats.send(ChannelValue::Map {});
    EXPECT_EQ(stateA.events.size() + stateB.events.size(), 2u);
    EXPECT_EQ(statsA.events.size() + statsB.events.size(), 2u);

    // The stats channel is cancelled when its last listener leaves, not the first, and a new
    // listener opens it again: 1 cancel, 2 listens.
    statsA.subscription.reset();
    EXPECT_EQ(plugin.stats.cancels, 0);
    statsB.subscription.reset();
    EXPECT_EQ(plugin.stats.cancels, 1);
    statsA.listen(client.statsStream());
    EXPECT_EQ(plugin.stats.listens, 2);

    // The state channel stays open with no listeners, so coming back adds no listen and the count
    // remains 1.
    stateA.subscription.reset();
    stateB.subscription.reset();
    EXPECT_EQ(plugin.state.cancels, 0);
    EXPECT_TRUE(plugin.state.listening());
    stateA.listen(client.stateStream());
    EXPECT_EQ(plugin.state.listens, 1);
}
