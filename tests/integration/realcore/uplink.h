#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A machine's uplink, for a test already inside a network namespace of its own: a veth pair to
// a far side in a second namespace that stands for the ISP and the internet behind it
// (uplink_far_side.py). It holds a public web target (IPv4 and IPv6), the ISP's resolver, the
// public addresses the tunnel's servers are started on, the tunnel's remote resolver and a
// host on a private network beside the link, and it logs every connection and query that
// reaches it with its source: one of its own addresses when it came through a tunnel, the
// machine's own when it did not. Everything it started is killed with it.
class Uplink {
public:
    // The machine's own addresses on the link: whatever arrives from these left outside a tunnel.
    static const QString kOwnAddress;
    static const QString kOwnAddress6;
    static const QString kTarget;
    static const QString kTarget6;
    static const QString kIspResolver;
    static const QString kPrivateHost;
    static const QStringList kServerHosts;

    Uplink() = default;
    ~Uplink();
    Uplink(const Uplink&) = delete;
    Uplink& operator=(const Uplink&) = delete;

    // The far side up, the link configured on both ends and the default routes through it;
    // a failed step fails the current test (check HasFatalFailure()).
    void start();
    // A command prefix that runs a program in the far side's namespace.
    QStringList launcher() const;
    // From now on nothing reaches or leaves that far-side address: packets vanish, no refusal.
    void blackHole(const QString& address);

    // The far side's log lines since its start, "tcp SOURCE DESTINATION PATH" and "dns SOURCE
    // DESTINATION NAME ID".
    QStringList arrivals();

private:
    QProcess m_far;
    QString m_log;
};

// What a user's programs do meanwhile (user_traffic.py): every 0.2 s a request to each public
// target, a query for a name to the ISP's resolver, a connection to the private host and to
// loopback; round N's request asks for /round/N and its query has the id N. Its lines are
// "round N" as a round begins and "N KIND ADDRESS ok|fail" for each outcome, KIND "public" or
// "kept".
class UserTraffic {
public:
    explicit UserTraffic(const QString& name);
    ~UserTraffic();
    UserTraffic(const UserTraffic&) = delete;
    UserTraffic& operator=(const UserTraffic&) = delete;

    // Stops sending and waits for the answers still on their way.
    void finish();
    QStringList outcomes();
    // The rounds begun so far.
    int rounds();

private:
    QProcess m_process;
    QString m_out;
};
