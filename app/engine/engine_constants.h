#pragma once

#include "engine/core_contract.h"

#include <QString>

#include <chrono>

// What the engine fixes: the core's addresses and its timings.
namespace engine {

using namespace std::chrono_literals;

inline const QString kConnectSource = QStringLiteral("tarn");

// The core's mixed proxy inbound and the address of its virtual adapter.
inline const QString kProxyAddress = corecontract::loopbackAddress(corecontract::kProxyPort);
inline const QString kTunAddress = QString::fromLatin1(corecontract::kTunAddress);

// Connect.
inline constexpr auto kSettleAfterStop = 400ms;
// How long a stop waits for the killed core to be seen ending.
inline constexpr auto kCoreEndWait = 3s;
inline constexpr int kStartAttempts = 3;
inline constexpr auto kPauseBetweenAttempts = 2s;

// Adapter hygiene.
inline constexpr auto kTunGoneLimit = 8s;
inline constexpr auto kTunCheckEvery = 400ms;
inline constexpr auto kSettleAfterForcedRemoval = 600ms;

// Restart (a toggle that shapes the tunnel, another server, a new subscription): the pause
// between the old core's end and the new connect.
inline constexpr auto kRestartPause = 600ms;

// Revive of a core that exited by itself.
inline constexpr auto kReviveDelay = 3s;
inline constexpr auto kReviveSpacing = 20s;
inline constexpr int kMaxRevives = 3;

// Reconnect loop.
inline constexpr int kReconnectAttempts = 10;
inline constexpr int kReconnectPauseSeconds = 30;

} // namespace engine
