#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The far side of a real tunnel, for a test already inside a network namespace of its own:
// two REALITY servers made from the same real core (one key pair, one short id), and an HTTP
// target on an address the program's configuration does not send direct, which also serves
// the two servers' links as a subscription at http://127.0.0.1/sub. Everything it started is
// killed with it.
class RealityTestbed {
public:
    // Public by the configuration's reckoning (not private, so not sent direct), but only ever
    // on this namespace's loopback.
    static const QString kTargetAddress;
    // The host the core's latency test and the program's liveness probe ask for.
    static const QString kCheckHost;

    RealityTestbed() = default;
    ~RealityTestbed();
    RealityTestbed(const RealityTestbed&) = delete;
    RealityTestbed& operator=(const RealityTestbed&) = delete;

    // Loopback up with the target's address on it, the servers and the target started; a
    // failed step fails the current test (check HasFatalFailure()).
    void start();
    // Only the two servers, each on port 24431 + its index of the host given, started through
    // the launcher (a command that runs the rest elsewhere, such as in another namespace;
    // empty: here). A failed step fails the current test.
    void startServers(const QStringList& hosts, const QStringList& launcher);
    void killServer(int index);

    QString serverLog(int index) const;
    QString targetLog() const;
    // The servers' share links, one a line: the subscription the target serves.
    QString linksFile() const;
    // The log line a server writes when it carries a connection to the target.
    static QString carriesTargetLine();
    // A download of `bytes` from the target through the proxy port 127.0.0.1:12434: the HTTP
    // code and the size received ("200 1000").
    static QString downloadThroughProxy(int bytes);

private:
    void startTarget();

    QTemporaryDir m_work;
    QProcess m_target;
    QProcess m_servers[2];
};

QString readText(const QString& path);
// The first file of that name under the folder, searched through its subfolders; empty if none.
QString findFile(const QString& folder, const QString& name);
