/*
 * Drives the engine with real core processes and checks what it leaves behind: the published
 * status, the live cores, the registry values, the core's log and the recorded tool calls. Each
 * test starts an operation as a TaskProbe and then steps the fixture until it is done, because
 * nothing progresses while the test merely holds the task. Proxy changes can finish after the
 * operation that asked for them, so those are polled for separately.
 */
#include "real_engine.h"

#include <QTcpSocket>

namespace {

// Asks the core's control interface for its connections over a plain blocking socket and returns
// the raw answer, status line and headers included, so callers can match "HTTP/1.1 401" at its
// start. An empty secret sends no Authorization header at all; a failed connection gives an empty
// answer.
QByteArray getConnections(const std::string& secret = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 9192);
    if (!socket.waitForConnected(2000))
        return {};
    const std::string authorization = secret.empty() ? "" : "Authorization: Bearer " + secret + "\r\n";
    // The authorization line brings its own line end, so the last "\r\n" closes the headers with
    // or without it.
    socket.write(("GET /connections HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorization + "\r\n").c_str());
    QByteArray answer;
    // Ends when the peer closes the connection or stays silent for two seconds.
    while (socket.waitForReadyRead(2000))
        answer += socket.readAll();
    return answer;
}

} // namespace

TEST_F(RealEngineTest, ConnectAndDisconnectDriveTheCoreAndTheRegistry)
{
    TaskProbe<> connect(vpn->connect({ QStringLiteral("vless://node") }));
    runUntilDone(connect);
    ASSERT_EQ(values.status.value(), status::kConnected) << coreLog().toStdString();
    ASSERT_EQ(scopedCores().size(), 1);
    // Kept for the taskkill check at the end, when the core is gone and can no longer be listed.
    const pid_t core = scopedCores().first();
    EXPECT_TRUE(vpn->coreRunning());
    EXPECT_TRUE(getConnections().contains("\r\n\r\n{\"connections\":[],\"downloadTotal\":"));
    // The proxy switch was not waited for.
    runUntil([&] { return registry().contains(QStringLiteral("ProxyOverride")); });
    EXPECT_EQ(registryValue(QStringLiteral("ProxyEnable")), QStringLiteral("1"));
    EXPECT_EQ(registryValue(QStringLiteral("ProxyServer")), QStringLiteral("127.0.0.1:12434"));
    EXPECT_EQ(registryValue(QStringLiteral("ProxyOverride")), QStringLiteral("<local>"));
    // The core's first output must directly follow the end of the "=== connect" header line.
    EXPECT_TRUE(coreLog().contains(" ===\nINFO[0000] fake core started\n")) << coreLog().toStdString();

    TaskProbe<> disconnect(vpn->disconnect());
    runUntilDone(disconnect);
    // A finished disconnect does not mean the registry is written yet, so this waits for the value
    // itself.
    runUntil([&] { return registryValue(QStringLiteral("ProxyEnable")) == QLatin1String("0"); }, 10s);
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_TRUE(scopedCores().isEmpty());
    EXPECT_EQ(registryValue(QStringLiteral("ProxyEnable")), QStringLiteral("0"));
    // Switching off only clears ProxyEnable; the server address stays as it was.
    EXPECT_EQ(registryValue(QStringLiteral("ProxyServer")), QStringLiteral("127.0.0.1:12434"));
    EXPECT_TRUE(toolCalls().contains(QStringList { QStringLiteral("taskkill"), QStringLiteral("/F"),
        QStringLiteral("/T"), QStringLiteral("/PID"), QString::number(core) }));
}

TEST_F(RealEngineTest, ABadConfigurationGetsThreeAttemptsAndLeavesTheErrorInTheLog)
{
    // Without inbounds the core exits with a fatal error on each start, so the connect can never
    // become ready.
    config = "{\"outbounds\":[]}";
    TaskProbe<> connect(vpn->connect({ QStringLiteral("vless://node") }));
    // Each failing core needs real time to start and exit inside the four manual seconds of
    // the readiness wait; a sanitizer build on a busy machine takes a good part of a second.
    runUntilDone(connect, 120s, 50ms);
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    const QByteArray log = coreLog();
    // The header is written once per connect, not per attempt: one header stands above three fatal
    // lines.
    EXPECT_EQ(log.count("=== connect "), 1);
    EXPECT_EQ(log.count("FATAL[0000] missing inbounds\n"), 3) << log.toStdString();
    // Counts the PowerShell calls that select the tunnel adapter by name; the total must match the
    // three attempts.
    int forcedRemovals = 0;
    for (const QStringList& call : toolCalls())
        forcedRemovals += call.first() == QLatin1String("powershell")
            && call.last().contains(QStringLiteral("{ $_.FriendlyName -match 'tarn-tun' }"));
    EXPECT_EQ(forcedRemovals, 3);
    EXPECT_TRUE(scopedCores().isEmpty());
}

TEST_F(RealEngineTest, ACoreKilledFromOutsideIsRevived)
{
    TaskProbe<> connect(vpn->connect({ QStringLiteral("vless://node") }));
    runUntilDone(connect);
    // value(0) gives 0 for an empty list, and the assertion below must stop the test then: kill(0,
    // ...) would signal the test's own process group.
    const pid_t first = scopedCores().value(0);
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    // The drop has to be seen first. Right after the kill the status still reads connected, so
    // waiting for that straight away would succeed without any revive. The limit is 200 steps of
    // 100 ms, 20 s of engine time.
    for (int i = 0; i < 200 && values.status.value() != status::kDisconnected; ++i)
        run(100ms, 10ms);
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    runUntil([&] { return values.status.value() == status::kConnected; });
    EXPECT_EQ(values.status.value(), status::kConnected);
    ASSERT_EQ(scopedCores().size(), 1);
    EXPECT_NE(scopedCores().first(), first);
    TaskProbe<> disconnect(vpn->disconnect());
    runUntilDone(disconnect);
}

TEST_F(RealEngineTest, StartUpCleanUpLeavesSomeoneElsesProxyAlone)
{
    setRegistry(R"({"ProxyEnable":["REG_DWORD","1"],"ProxyServer":["REG_SZ","10.1.1.1:8080"]})");
    TaskProbe<> cleanup(vpn->cleanupStale());
    runUntilDone(cleanup);
    EXPECT_EQ(registryValue(QStringLiteral("ProxyEnable")), QStringLiteral("1"));
    // The query for the server being the last call shows that no registry write followed it.
    EXPECT_EQ(toolCalls().last(),
        (QStringList { QStringLiteral("reg"), QStringLiteral("query"),
            QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"),
            QStringLiteral("/v"), QStringLiteral("ProxyServer") }));
}

// No link gives a configuration: the previous connect's file is used, with this connect's own
// secret in place of the one it held, and only that secret opens the control interface.
TEST_F(RealEngineTest, ThePreviousConnectsFileRunsWithTheNewSecret)
{
    const std::string withOld
        = "{\"inbounds\":[{\"type\":\"mixed\",\"tag\":\"mixed-in\",\"listen\":\"127.0.0.1\","
          "\"listen_port\":12434}],\"experimental\":{\"clash_api\":{\"external_controller\":"
          "\"127.0.0.1:9192\",\"secret\":\"old\"}}}";
    // The first connect runs this text with its secret as it stands, which leaves a file holding
    // "old" for the second.
    config = withOld;
    TaskProbe<> first(vpn->connect(links));
    runUntilDone(first);
    ASSERT_EQ(values.status.value(), status::kConnected) << coreLog().toStdString();
    EXPECT_TRUE(getConnections("old").startsWith("HTTP/1.1 200"));

    config.clear();
    // Connects again without a disconnect, so the core that accepted "old" has to be replaced as
    // well.
    TaskProbe<> second(vpn->connect(links));
    runUntilDone(second);
    ASSERT_EQ(values.status.value(), status::kConnected) << coreLog().toStdString();
    const std::string secret = vpn->controlSecret();
    ASSERT_EQ(secret.size(), 64u);
    QFile written(dataDir.filePath(QStringLiteral("tarn_singbox.json")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains(("\"secret\":\"" + secret + "\"").c_str())) << text.toStdString();
    EXPECT_TRUE(getConnections(secret).startsWith("HTTP/1.1 200"));
    // Both the old secret and no secret must be refused, which shows the running core took the new
    // file.
    EXPECT_TRUE(getConnections("old").startsWith("HTTP/1.1 401"));
    EXPECT_TRUE(getConnections().startsWith("HTTP/1.1 401"));
}
