#include "real_engine.h"

#include <random>

// Random interleavings of connects, disconnects and core deaths against real fake cores.
// Whatever happened, a final disconnect must leave the machine as it was: status
// "DISCONNECTED", no core alive, the system proxy off.
TEST_F(RealEngineTest, TwoHundredRandomInterleavingsEndClean)
{
    std::mt19937 random(20261217);
    // The value a machine without a proxy holds; a switch-on that a later switch-off made
    // pointless never reaches the registry, so the run may end without writing it again.
    setRegistry(R"({"ProxyEnable":["REG_DWORD","0"]})");
    std::vector<std::unique_ptr<TaskProbe<>>> operations;
    int connected = 0;
    values.status.listen([&](const QString& s) { connected += s == status::kConnected; });
    for (int step = 0; step < 200; ++step) {
        switch (random() % 5) {
        case 0:
        case 1:
            operations.push_back(
                std::make_unique<TaskProbe<>>(vpn->connect({ QStringLiteral("vless://node") })));
            break;
        case 2:
            operations.push_back(std::make_unique<TaskProbe<>>(vpn->disconnect()));
            break;
        case 3:
            if (const auto cores = scopedCores(); !cores.isEmpty())
                ::kill(cores[int(random() % cores.size())], SIGKILL);
            break;
        default:
            break;
        }
        run(std::chrono::milliseconds(100 * (random() % 60)), 1ms);
    }
    TaskProbe<> last(vpn->disconnect());
    runUntilDone(last);
    run(60s, 1ms); // revives and reconnect loops notice the disconnect and end
    // Proxy switches queue up behind each other; the disconnect's "off" is the last one.
    runUntil([&] { return registryValue(QStringLiteral("ProxyEnable")) == QLatin1String("0"); }, 30s);
    for (const auto& operation : operations)
        EXPECT_TRUE(operation->done());
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_TRUE(scopedCores().isEmpty());
    EXPECT_EQ(registryValue(QStringLiteral("ProxyEnable")), QStringLiteral("0"));
    EXPECT_FALSE(vpn->state().reconnectRunning);
    EXPECT_GT(connected, 0); // the run did reach working tunnels (and switched the proxy on)
}
