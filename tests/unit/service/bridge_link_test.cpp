/*
 * Drives BridgeLink with a scripted plugin, a manual clock and recorded tunnel actions. The first
 * sync that succeeds starts the bridge: it initializes the plugin, restores the probe port, clears
 * the core's cache file and subscribes to both event streams. Later syncs only read the state
 * again, and a start that failed is repeated from initialize. State replies and events end in
 * values.status and statistics in values.speed, while a long run of uploads without downloads sets
 * off a reconnect through the recorded actions.
 */
#include "bridge/method_channel_zazevir_vpn.h"
#include "bridge/zazevir_vpn_exception.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "scripted_core_plugin.h"
#include "service/bridge_link.h"
#include "task_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The VPN service's operations as the no-downlink fix sees them, recorded with their times.
struct RecordedActions {
    explicit RecordedActions(ManualClock& c)
        : clock(c)
    {
    }

    ManualClock& clock;
    bool softReconnectAnswer = false;
    bool failDisconnect = false;
    std::vector<std::pair<QString, Instant>> log;
    QString serviceSource = QStringLiteral("tarn");

    // The lambdas capture this, so the object must stay in place and outlive the link that holds
    // them.
    BridgeLink::TunnelActions actions()
    {
        return { [this](QString reason) -> QCoro::Task<bool> {
                    log.emplace_back("softReconnect:" + reason, clock.now());
                    co_return softReconnectAnswer;
                },
            [this]() -> QCoro::Task<> {
                // Logged before the throw, so a refused disconnect still shows in names().
                log.emplace_back("disconnect", clock.now());
                if (failDisconnect)
                    throw std::runtime_error("engine refused");
                co_return;
            },
            [this]() -> QCoro::Task<> {
                log.emplace_back("connect", clock.now());
                co_return;
            },
            [this] { return serviceSource; } };
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& entry : log)
            out << entry.first;
        return out;
    }
};

class BridgeLinkTest : public ::testing::Test {
protected:
    ChannelRegistry channels;
    ManualClock clock;
    MemoryPreferences preferences;
    ConnectionValues values;
    TunnelProbe probe { preferences };
    MethodChannelZazevirVpn platform { channels, clock };
    RecordedActions recorded { clock };
    std::optional<QString> externalDir;
    // Declared after everything it refers to, so those members are built before it and destroyed
    // after it.
    BridgeLink link { values, platform, probe, clock, [this] { return externalDir; }, recorded.actions() };

    void sync()
    {
        TaskProbe<> syncing(link.syncState());
        // A failed task also counts as done. Its stored exception is thrown again below, which
        // lets tests use EXPECT_THROW on sync().
        ASSERT_TRUE(syncing.done());
        if (syncing.failed())
            std::rethrow_exception(syncing.error());
    }
};

class BridgeLinkWithPluginTest : public BridgeLinkTest {
protected:
    // Built after the link and destroyed before it, so the link first meets the plugin when a test
    // calls sync().
    ScriptedCorePlugin plugin { channels };
};

} // namespace

TEST(BridgeStatus, MapsEveryBridgeStateToOneOfTheThreeTexts)
{
    using S = VpnConnectionState;
    EXPECT_EQ(statusFromBridge(S::connected), "CONNECTED");
    EXPECT_EQ(statusFromBridge(S::connecting), "CONNECTING");
    EXPECT_EQ(statusFromBridge(S::preparing), "CONNECTING");
    for (const S other : { S::disconnected, S::disconnecting, S::error })
        EXPECT_EQ(statusFromBridge(other), "DISCONNECTED");
}

TEST_F(BridgeLinkTest, WithoutTheBridgeEverySyncFailsAndChangesNothing)
{
    values.status.set(status::kConnecting);
    int changes = 0;
    values.status.listen([&](const QString&) { ++changes; });
    // The second round shows that a failed start is not remembered as a finished one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TaskProbe<> syncing(link.syncState());
        ASSERT_TRUE(syncing.done());
        EXPECT_THROW(std::rethrow_exception(syncing.error()), NotImplementedError);
    }
    EXPECT_EQ(values.status.value(), status::kConnecting);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(link.bridgeReady());
}

TEST_F(BridgeLinkWithPluginTest, APluginThatDoesNotKnowInitializeIsAskedAgainAndNeverListenedTo)
{
    plugin.reply("initialize", MethodReply::notImplemented());
    EXPECT_THROW(sync(), NotImplementedError);
    EXPECT_THROW(sync(), NotImplementedError);
    EXPECT_EQ(plugin.methodsCalled(), (QStringList { "initialize", "initialize" }));
    EXPECT_EQ(plugin.state.listens + plugin.stats.listens, 0);
    // The stored probe port must not be read before initialize has succeeded.
    EXPECT_EQ(preferences.reads, 0);
}

TEST_F(BridgeLinkWithPluginTest, AFailedStartIsRetriedFromTheBeginningThenRunsOnce)
{
    // Stored up front to show that the start which succeeds also restores the port.
    preferences.values.insert("tunnel_probe_port", 2080);
    plugin.reply("initialize", MethodReply::error("E_BUSY"));
    EXPECT_THROW(sync(), ZazevirVpnException);
    EXPECT_FALSE(link.bridgeReady());

    plugin.reply("initialize", MethodReply::success());
    plugin.reply("getState", MethodReply::success("preparing"));
    sync();
    EXPECT_TRUE(link.bridgeReady());
    EXPECT_EQ(values.status.value(), status::kConnecting);
    EXPECT_EQ(probe.port(), 2080);

    plugin.reply("getState", MethodReply::success("connected"));
    sync();
    EXPECT_EQ(values.status.value(), status::kConnected);
    // The failed start adds one initialize, the repeated start adds everything from the second
    // initialize to the first getState, and the sync after it adds only the last getState.
    EXPECT_EQ(plugin.methodsCalled(),
        (QStringList {
            "initialize", "initialize", "syncRuntimeState", "getSingboxVersion", "getState", "getState" }));
    EXPECT_EQ(plugin.state.listens, 1);
    EXPECT_EQ(plugin.stats.listens, 1);
}

TEST_F(BridgeLinkWithPluginTest, AnUnreadableStateLeavesStatusAsItWas)
{
    values.status.set(status::kConnected);
    // An error, a value that is not text and an unknown method all leave the sync successful,
    // because only the start may fail it.
    for (const auto& reply :
        { MethodReply::error("E_STATE"), MethodReply::success(3), MethodReply::notImplemented() }) {
        plugin.reply("getState", reply);
        EXPECT_NO_THROW(sync());
        EXPECT_EQ(values.status.value(), status::kConnected);
    }
}

TEST_F(BridgeLinkWithPluginTest, EventsAreMirroredIntoStatusAndSpeed)
{
    plugin.reply("getState", MethodReply::success("disconnected"));
    sync();
    plugin.state.send("connecting");
    EXPECT_EQ(values.status.value(), status::kConnecting);
    // The state may come as bare text or inside a map; both forms must be understood.
    plugin.state.send(ChannelValue::Map { { "state", "connected" } });
    EXPECT_EQ(values.status.value(), status::kConnected);
    plugin.state.send("error");
    EXPECT_EQ(values.status.value(), status::kDisconnected);

    int speedChanges = 0;
    values.speed.listen([&](const Speed&) { ++speedChanges; });
    // One speed is a number and the other is text, and both must be read as numbers.
    plugin.stats.send(ChannelValue::Map { { "downloadSpeed", 2048 }, { "uploadSpeed", "512" } });
    EXPECT_EQ(*values.speed.value(), (SpeedPair { 2048, 512 }));
    plugin.stats.send(ChannelValue::Map { { "downloadSpeed", 2048 }, { "uploadSpeed", "512" } });
    EXPECT_EQ(speedChanges, 2); // a new list every event
    // A NaN speed and a stream error publish nothing, so the count stays at 2, whereas the empty
    // list below is published as zero speeds.
    plugin.stats.send(ChannelValue::Map { { "downloadSpeed", std::nan("") } });
    plugin.stats.error("E_STATS");
    EXPECT_EQ(speedChanges, 2);
    plugin.stats.send(ChannelValue::List {});
    EXPECT_EQ(*values.speed.value(), (SpeedPair { 0, 0 }));
}

TEST_F(BridgeLinkWithPluginTest, TheStartRemovesOnlyTheCoreCacheFromExternalStorage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The journal's name begins with the cache's name, so its survival shows that the whole name
    // is matched.
    for (const char* name : { "cache.db", "cache.db-journal", "config.json" }) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Set after the link was built, which works because the directory is asked for through a
    // callback.
    externalDir = dir.path();
    sync();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList { "cache.db-journal", "config.json" }));
}

TEST_F(BridgeLinkWithPluginTest, AWedgedTunnelIsReconnectedWithoutWaitingAndFailuresAreSwallowed)
{
    sync();
    plugin.state.send("connected");
    // All twenty events come at one instant: the number of events decides, not the time they span.
    const auto wedgedStretch = [&] {
        for (int i = 0; i < 20; ++i)
            plugin.stats.send(ChannelValue::Map { { "uploadSpeed", 900 }, { "downloadSpeed", 0 } });
    };

    wedgedStretch();
    const Instant fired = clock.now();
    // The soft reconnect answered false, so the full one follows: disconnect at once and connect
    // 500 ms later. Sending the events does not wait for that pause.
    EXPECT_EQ(recorded.names(), (QStringList { "softReconnect:no_downlink", "disconnect" }));
    clock.advance(499ms);
    EXPECT_EQ(recorded.log.size(), 2u);
    clock.advance(1ms);
    ASSERT_EQ(recorded.names(), (QStringList { "softReconnect:no_downlink", "disconnect", "connect" }));
    EXPECT_EQ(recorded.log[2].second, fired + 500ms);

    recorded.log.clear();
    recorded.failDisconnect = true;
    // A new fix needs 120 s since the last one; with the 500 ms already passed this makes 120.5 s.
    clock.advance(120s);
    wedgedStretch();
    clock.advance(1s);
    // The refused disconnect ends the fix before its connect, and the exception does not reach the
    // sender of the statistics.
    EXPECT_EQ(recorded.names(), (QStringList { "softReconnect:no_downlink", "disconnect" }));

    recorded.log.clear();
    recorded.softReconnectAnswer = true;
    clock.advance(120s);
    wedgedStretch();
    clock.advance(1s);
    // A soft reconnect that answers true is enough, so neither disconnect nor connect follows.
    EXPECT_EQ(recorded.names(), QStringList { "softReconnect:no_downlink" });
}
