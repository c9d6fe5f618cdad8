#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

// The engine values that outlive a poll and that the heal ladder shares with the supervisor:
// the supervisor applies healBypass and passes nodeShift to the configuration builder at the
// next connect, and its disconnect clears healBypass, healCount and reviveCount.
struct HealCounters {
    bool healBypass = false;
    qint64 healCount = 0;
    qint64 reviveCount = 0;
    qint64 nodeShift = 0;
    // Heal passes since the last live probe: the ladder ends when it has restarted on every
    // server in both bypass variants without one answer.
    qint64 unansweredPasses = 0;
};

// What the statistics poll and the heal pass need from the core supervisor. The engine
// implements it; tests use a recording fake.
class TunnelControl {
public:
    virtual ~TunnelControl() = default;

    // A ready core is recorded (coreProcess is not empty).
    virtual bool coreRunning() const = 0;
    // "tarn" once any connect ran in this process, empty before.
    virtual QString connectSource() const = 0;
    // The state last requested from setSystemProxy.
    virtual bool proxyWanted() const = 0;
    virtual QCoro::Task<> setSystemProxy(bool on) = 0;
    // Stops the poll, zeroes the speed, switches the proxy off and kills the core.
    virtual QCoro::Task<> stopCore() = 0;
    // Holds back the traffic that would leave outside the tunnel (engine/traffic_guard.h)
    // until a connect ends current, a disconnect, or liftTraffic.
    virtual QCoro::Task<> holdTraffic() = 0;
    virtual void liftTraffic() = 0;
    virtual QCoro::Task<bool> canReconnect() = 0;
    virtual QCoro::Task<> reconnectWithRetry(QString tag) = 0;
    virtual HealCounters& healCounters() = 0;
    // How many servers the last connect was given (at least one once a connect ran).
    virtual qint64 nodeCount() const = 0;
    // The current connect's generation: it changes with every connect and every disconnect.
    // Work begun under one generation does nothing the user could see once it changed.
    virtual quint64 generation() const = 0;
    // Waits for `duration`, or less once `generation` is superseded; answers whether it is
    // still current.
    virtual QCoro::Task<bool> pauseWithin(quint64 generation, std::chrono::milliseconds duration) = 0;
    // One line of the engine's debug log; never fails.
    virtual void dbg(const QString& message) = 0;
};
