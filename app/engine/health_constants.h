#pragma once

#include "engine/core_contract.h"

#include <QString>

#include <chrono>

// The fixed numbers and texts of the statistics poll, the liveness probe and the heal ladder.
namespace health {

using namespace std::chrono_literals;

// The poll: one request a second to the core's control interface, never through a proxy.
inline const QString kConnectionsUrl = QStringLiteral("http://%1%2")
                                           .arg(corecontract::loopbackAddress(corecontract::kControlPort),
                                               QLatin1String(corecontract::kConnectionsPath));
inline constexpr std::chrono::milliseconds kPollPeriod = 1s;
inline constexpr std::chrono::milliseconds kPollLimit = 2s;
// The answer lists every open connection; far more than any real list, still bounded.
inline constexpr qint64 kPollBodyCap = 16 * 1024 * 1024;
inline constexpr qint64 kTicksPerProbe = 5;

// The latency-test group's results, read only while the screen shows them, at most once per
// period: the core itself tests once a minute.
inline const QString kProxiesUrl = QStringLiteral("http://%1%2")
                                       .arg(corecontract::loopbackAddress(corecontract::kControlPort),
                                           QLatin1String(corecontract::kProxiesPath));
inline constexpr std::chrono::milliseconds kLatencyPeriod = 10s;
// Asks the group to test its members without a fresh result now. The core answers only when
// its slowest test has ended (15 s for a server that never answers) but stores each result as
// it comes, so the reader waits a few seconds and then reads what there is. The core wants its
// own limit too; it does not cut a group's tests short with it.
inline constexpr std::chrono::milliseconds kLatencyTestLimit = 3s;
inline const QString kGroupTestUrl
    = QStringLiteral("http://%1%2/%3%4?timeout=%5")
          .arg(corecontract::loopbackAddress(corecontract::kControlPort),
              QLatin1String(corecontract::kGroupPath), QLatin1String(corecontract::kProxyTag),
              QLatin1String(corecontract::kGroupDelaySuffix))
          .arg(kLatencyTestLimit.count());
// One result per member: far below this for any real group.
inline constexpr qint64 kLatencyTestBodyCap = 1024 * 1024;
// Every outbound with its last test; a few kilobytes per server.
inline constexpr qint64 kProxiesBodyCap = 4 * 1024 * 1024;

// The probe goes through the core's own mixed inbound, so it fails when the tunnel does.
// Five seconds to open the request (the loopback connect itself takes no time) and five more
// for the headers; the body, empty by design, must arrive within the same limit.
inline constexpr std::chrono::milliseconds kProbeLimit = 10s;
// A check answer has no body; a longer one is no check answer and counts as dead.
inline constexpr qint64 kProbeBodyCap = 64 * 1024;
// The connectivity-check URL (a setting): plain HTTP, answers 204 with an empty body.
inline const QString kConnectivityCheckUrl
    = QStringLiteral("http://connectivitycheck.gstatic.com/generate_204");

// The ladder.
inline constexpr qint64 kBusyBytes = 102400; // moved since the last probe tick: alive after all
inline constexpr qint64 kFailsToLookDead = 2; // speed 0 and "CONNECTING"
inline constexpr qint64 kFailsToDropProxy = 3;
inline constexpr qint64 kFailsToHeal = 4;
// After a resume from sleep or a change of the network the tunnel is probed at once, and this
// many dead probes in a row since then start the heal.
inline constexpr qint64 kFailsToHealAfterWake = 2;
inline constexpr qint64 kStableStreak = 12; // live probes that clear the heal state
inline constexpr std::chrono::seconds kHealSpacing = 90s;
inline constexpr std::chrono::milliseconds kHealRestartPause = 800ms;
// The ladder's round: this many heal passes per server without one live probe (each server
// once plain, once with the bypass), then it gives up and leaves the network restored.
inline constexpr qint64 kPassesPerNode = 2;
inline const QString kHealTag = QStringLiteral("heal");

} // namespace health
