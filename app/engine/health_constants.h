#pragma once

#include <QString>

#include <chrono>

// The fixed numbers and texts of the statistics poll, the liveness probe and the heal ladder.
namespace health {

using namespace std::chrono_literals;

// The poll: one request a second to the core's control interface, never through a proxy.
inline const QString kConnectionsUrl = QStringLiteral("http://127.0.0.1:9192/connections");
inline constexpr std::chrono::milliseconds kPollPeriod = 1s;
inline constexpr std::chrono::milliseconds kPollLimit = 2s;
inline constexpr qint64 kTicksPerProbe = 5;

// The probe goes through the core's own mixed inbound, so it fails when the tunnel does.
inline const QString kProbeProxyHost = QStringLiteral("127.0.0.1");
inline constexpr quint16 kProbeProxyPort = 12434;
inline constexpr std::chrono::milliseconds kProbeConnectLimit = 4s;
inline constexpr std::chrono::milliseconds kProbeRequestLimit = 5s;
inline constexpr std::chrono::milliseconds kProbeHeadersLimit = 5s;
// A check answer is empty; anything past this is not read.
inline constexpr qint64 kProbeBodyCap = 64 * 1024;
// The connectivity-check URL (a setting): plain HTTP, answers 204 with an empty body.
inline const QString kConnectivityCheckUrl
    = QStringLiteral("http://connectivitycheck.gstatic.com/generate_204");

// The ladder.
inline constexpr qint64 kBusyBytes = 102400; // moved since the last probe tick: alive after all
inline constexpr qint64 kFailsToLookDead = 2; // speed 0 and "CONNECTING"
inline constexpr qint64 kFailsToDropProxy = 3;
inline constexpr qint64 kFailsToHeal = 4;
inline constexpr qint64 kStableStreak = 12; // live probes that clear the heal state
inline constexpr std::chrono::seconds kHealSpacing = 90s;
inline constexpr std::chrono::milliseconds kHealRestartPause = 800ms;
inline const QString kHealTag = QStringLiteral("heal");

} // namespace health
