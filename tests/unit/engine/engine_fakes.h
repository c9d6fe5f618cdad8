#pragma once

#include "core/clock.h"
#include "core/generation.h"
#include "engine/poll_sources.h"
#include "engine/stats_poll.h"
#include "engine/tunnel_control.h"

#include <QStringList>

#include <ostream>

#include <chrono>
#include <deque>
#include <stdexcept>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The supervisor as the poll and the heal pass see it: records every call in order.
// With a poll attached it behaves like the engine: stopping the core stops the poll, and a
// reconnect that succeeds starts a fresh one.
class FakeTunnelControl final : public TunnelControl {
public:
    explicit FakeTunnelControl(Clock& clock)
        : m_clock(clock)
    {
    }

    bool core = true;
    QString source = QStringLiteral("tarn");
    bool wanted = true;
    bool reconnectAllowed = true;
    bool reconnectBringsCoreBack = true;
    bool reconnectThrows = false;
    std::chrono::milliseconds reconnectTakes { 0 };
    StatsPoll* poll = nullptr;
    HealCounters counters;
    qint64 nodes = 3; // the servers of the last connect
    Generation connects; // raised by the test for a user's connect or disconnect, and by reconnects
    QStringList calls; // "proxy on", "proxy off", "stopCore", "reconnect heal"
    QStringList guard; // "hold", "lift"
    QStringList lines; // debug log messages

    bool coreRunning() const override { return core; }
    QString connectSource() const override { return source; }
    bool proxyWanted() const override { return wanted; }
    QCoro::Task<> setSystemProxy(bool on) override
    {
        wanted = on;
        calls << (on ? QStringLiteral("proxy on") : QStringLiteral("proxy off"));
        co_return;
    }
    QCoro::Task<> stopCore() override
    {
        calls << QStringLiteral("stopCore");
        wanted = false;
        core = false;
        if (poll)
            poll->stop();
        co_return;
    }
    QCoro::Task<> holdTraffic() override
    {
        guard << QStringLiteral("hold");
        co_return;
    }
    void liftTraffic() override { guard << QStringLiteral("lift"); }
    QCoro::Task<bool> canReconnect() override { co_return !source.isEmpty() && reconnectAllowed; }
    QCoro::Task<> reconnectWithRetry(QString tag) override
    {
        calls << QStringLiteral("reconnect ") + tag;
        ++connects; // the loop's connect supersedes whatever started it
        if (reconnectTakes.count() > 0)
            co_await m_clock.sleep(reconnectTakes);
        if (reconnectThrows)
            throw std::runtime_error("connect blew up");
        if (!reconnectBringsCoreBack)
            co_return;
        core = true;
        if (poll) {
            poll->start();
            wanted = true;
        }
    }
    HealCounters& healCounters() override { return counters; }
    qint64 nodeCount() const override { return nodes; }
    quint64 generation() const override { return connects.value(); }
    QCoro::Task<bool> pauseWithin(quint64 remembered, std::chrono::milliseconds duration) override
    {
        co_return co_await connects.pause(m_clock, duration, remembered);
    }
    void dbg(const QString& message) override { lines << message; }

    // Hands over what was recorded since the last call.
    QStringList takeLines() { return std::exchange(lines, {}); }
    QStringList takeCalls() { return std::exchange(calls, {}); }

private:
    Clock& m_clock;
};

// Answers the poll's requests from a script, then keeps repeating the last answer.
class ScriptedTotals final : public TotalsSource {
public:
    explicit ScriptedTotals(Clock& clock)
        : m_clock(clock)
    {
    }

    std::deque<std::optional<TrafficTotals>> answers;
    std::optional<TrafficTotals> fallback;
    std::chrono::milliseconds takes { 0 };
    int requests = 0;

    QCoro::Task<std::optional<TrafficTotals>> readTotals() override
    {
        ++requests;
        std::optional<TrafficTotals> answer = fallback;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
            fallback = answer;
        }
        if (takes.count() > 0)
            co_await m_clock.sleep(takes);
        co_return answer;
    }

private:
    Clock& m_clock;
};

// Answers probes with a fixed verdict after a configurable time.
class ScriptedProbe final : public LivenessProbe {
public:
    explicit ScriptedProbe(Clock& clock)
        : m_clock(clock)
    {
    }

    bool alive = true;
    std::chrono::milliseconds takes { 0 };
    int probes = 0;
    int inFlight = 0;
    int mostInFlight = 0;

    QCoro::Task<bool> tunnelAlive() override
    {
        ++probes;
        mostInFlight = std::max(mostInFlight, ++inFlight);
        const bool verdict = alive; // decided when the probe starts
        if (takes.count() > 0)
            co_await m_clock.sleep(takes);
        --inFlight;
        co_return verdict;
    }

private:
    Clock& m_clock;
};
