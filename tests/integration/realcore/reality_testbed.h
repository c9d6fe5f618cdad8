#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// How many servers, and whether they reach the core's latency-test host.
struct RealityTestbedOptions {
    int servers = 2;
    // Each server resolves the latency-test host to an address of its own at the target, which
    // answers the test there after that server's delay (ms); without it no server resolves it,
    // no test succeeds and the group keeps its first node.
    bool answerLatencyTests = false;
    QList<int> latencyTestDelaysMs;
};

// The far side of a real tunnel, for a test already inside a network namespace of its own:
// REALITY servers made from the same real core (one key pair, one short id; "Server A",
// "Server B", …), and an HTTP target on an address the program's configuration does not send
// direct, which also serves the servers' links as a subscription at http://127.0.0.1/sub.
// Everything it started is killed with it.
class RealityTestbed {
public:
    // Public by the configuration's reckoning (not private, so not sent direct), but only ever
    // on this namespace's loopback.
    static const QString kTargetAddress;
    // The host the core's latency test and the program's liveness probe ask for.
    static const QString kCheckHost;

    explicit RealityTestbed(RealityTestbedOptions options = {});
    ~RealityTestbed();
    RealityTestbed(const RealityTestbed&) = delete;
    RealityTestbed& operator=(const RealityTestbed&) = delete;

    // Loopback up with the target's address on it, the servers and the target started; a
    // failed step fails the current test (check HasFatalFailure()).
    void start();
    void killServer(int index);
    // Starts a killed server again, on its old port and with its old keys.
    void startServer(int index);

    QString serverLog(int index) const;
    QString targetLog() const;
    // The log line a server writes when it carries a connection to the target.
    static QString carriesTargetLine();
    // A download of `bytes` from the target through the proxy port 127.0.0.1:12434: the HTTP
    // code and the size received ("200 1000").
    static QString downloadThroughProxy(int bytes);

private:
    void startServers();
    void startTarget();

    // Where server `index` sends the latency test.
    static QString latencyTestAddress(int index);

    RealityTestbedOptions m_options;
    QTemporaryDir m_work;
    QProcess m_target;
    std::vector<std::unique_ptr<QProcess>> m_servers;
};

QString readText(const QString& path);
// The first file of that name under the folder, searched through its subfolders; empty if none.
QString findFile(const QString& folder, const QString& name);
