#include "real_engine.h"

#include <QElapsedTimer>

#include <optional>
#include <random>

namespace {

enum class AfterDeath { Revive, Skip, GiveUp };

// What the engine must do after a death at `now`, from the revives it made so far.
AfterDeath expectedAfterDeath(Instant now, const std::optional<Instant>& lastRevive, int revives)
{
    if (lastRevive && now - *lastRevive < 20s)
        return AfterDeath::Skip;
    return revives >= 3 ? AfterDeath::GiveUp : AfterDeath::Revive;
}

} // namespace

// The ready core dies by SIGKILL at 100 random moments: right at "CONNECTED" with the proxy
// switch still in flight, or after a random stretch of the engine's time. Each death must turn
// the system proxy off and publish "DISCONNECTED" before the engine's clock moves at all, leave
// no core behind, and end as the revive rules say: a revive 3 s later (at most three since the
// last disconnect, never within 20 s of the previous one), otherwise the tunnel stays down.
// The manual clock makes the engine's seconds pass in milliseconds; the cores are real.
TEST_F(RealEngineTest, HundredCoreKillsWhileConnectedEndAsTheReviveRulesSay)
{
    const auto seed = std::random_device {}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto step = [&](std::chrono::milliseconds manual) { run(manual, 2ms); };
    const auto stepUntil = [&](auto condition, std::chrono::milliseconds limit) {
        for (auto passed = 0ms; !condition() && passed < limit; passed += 100ms)
            step(100ms);
    };
    // Handles real events for up to `limit` of real time, the engine's clock standing still.
    const auto realUntil = [](auto condition, std::chrono::milliseconds limit) {
        QElapsedTimer real;
        real.start();
        while (!condition() && real.elapsed() < limit.count()) {
            QEventLoop loop;
            QTimer::singleShot(1ms, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };
    // Waits until every proxy switch asked for so far has finished.
    const auto settleProxy = [&] {
        auto settled = std::make_unique<TaskProbe<>>(vpn->waitProxySettled());
        realUntil([&] { return settled->done(); }, 10s);
        const bool done = settled->done();
        if (!done)
            settled.release(); // its wait still runs and will write into it: let it be
        return done;
    };
    const auto connectNow = [&] {
        TaskProbe<> connect(vpn->connect({ QStringLiteral("vless://node") }));
        for (auto passed = 0ms; !connect.done() && passed < 60s; passed += 100ms)
            step(100ms);
    };
    std::optional<Instant> connectingAt;
    values.status.listen([&](const QString& s) {
        if (s == status::kConnecting && !connectingAt)
            connectingAt = clock.now();
    });

    std::optional<Instant> lastRevive;
    int revives = 0;
    std::map<AfterDeath, int> outcomes;
    qint64 slowestProxyOffMs = 0;
    connectNow();
    for (int kill = 0; kill < 100; ++kill) {
        SCOPED_TRACE(testing::Message() << "kill " << kill);
        ASSERT_EQ(values.status.value(), status::kConnected) << coreLog().toStdString();
        if (random() % 4 != 0) {
            ASSERT_TRUE(settleProxy());
            ASSERT_EQ(registryValue(QStringLiteral("ProxyEnable")), QStringLiteral("1"));
            // The connected engine waits for nothing on its clock here (this fixture runs no
            // statistics poll), so a long stretch can pass in one move.
            clock.advance(std::chrono::milliseconds(100 * (random() % 300)));
            realUntil([] { return false; }, std::chrono::milliseconds(random() % 20));
        }
        const QList<pid_t> cores = scopedCores();
        ASSERT_EQ(cores.size(), 1);

        QElapsedTimer sinceKill;
        sinceKill.start();
        const Instant diedAt = clock.now();
        ASSERT_EQ(::kill(cores.first(), SIGKILL), 0);
        // Real events only: the engine's clock stands still until the proxy is off. A proxy
        // switch to "on" may still be queued from the connect; the "off" comes after it.
        realUntil([&] { return values.status.value() == status::kDisconnected; }, 10s);
        ASSERT_EQ(values.status.value(), status::kDisconnected);
        ASSERT_TRUE(settleProxy());
        slowestProxyOffMs = std::max(slowestProxyOffMs, sinceKill.elapsed());
        ASSERT_EQ(registryValue(QStringLiteral("ProxyEnable")), QStringLiteral("0"));
        EXPECT_TRUE(scopedCores().isEmpty());

        const AfterDeath expected = expectedAfterDeath(diedAt, lastRevive, revives);
        ++outcomes[expected];
        connectingAt.reset();
        if (expected == AfterDeath::Revive) {
            ++revives;
            lastRevive = diedAt;
            stepUntil([&] { return values.status.value() == status::kConnected; }, 60s);
            ASSERT_EQ(values.status.value(), status::kConnected) << coreLog().toStdString();
            ASSERT_TRUE(connectingAt.has_value());
            EXPECT_GE(*connectingAt - diedAt, 3s);
            EXPECT_LT(*connectingAt - diedAt, 3s + 200ms);
            ASSERT_EQ(scopedCores().size(), 1);
            EXPECT_NE(scopedCores().first(), cores.first());
            continue;
        }
        // Nothing comes back: the tunnel stays down with the proxy off.
        step(10s);
        EXPECT_FALSE(connectingAt.has_value());
        EXPECT_EQ(values.status.value(), status::kDisconnected);
        EXPECT_TRUE(scopedCores().isEmpty());
        EXPECT_EQ(registryValue(QStringLiteral("ProxyEnable")), QStringLiteral("0"));
        // The user connects again; after a give-up they disconnect first, which clears the
        // revive count (the time of the last revive stays).
        if (expected == AfterDeath::GiveUp) {
            TaskProbe<> disconnect(vpn->disconnect());
            stepUntil([&] { return disconnect.done(); }, 30s);
            revives = 0;
        }
        connectNow();
    }

    const QByteArray decisions = [&] {
        QFile file(dataDir.filePath(QStringLiteral("speed_debug.txt")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_EQ(decisions.count("core=EXIT code="), 100);
    EXPECT_EQ(decisions.count("core=REVIVE попытка "), outcomes[AfterDeath::Revive]);
    EXPECT_EQ(decisions.count("core=REVIVE_SKIP (слишком часто)"), outcomes[AfterDeath::Skip]);
    EXPECT_EQ(decisions.count("core=REVIVE_GIVEUP после 3 попыток"), outcomes[AfterDeath::GiveUp]);
    // Every branch of the rules came up: the random stretches are drawn to reach all three.
    EXPECT_GT(outcomes[AfterDeath::Revive], 0);
    EXPECT_GT(outcomes[AfterDeath::Skip], 0);
    EXPECT_GT(outcomes[AfterDeath::GiveUp], 0);
    std::printf("[ figures  ] revives %d, skips %d, give-ups %d; slowest proxy-off after a kill %lld ms\n",
        outcomes[AfterDeath::Revive], outcomes[AfterDeath::Skip], outcomes[AfterDeath::GiveUp],
        slowestProxyOffMs);
}
