#pragma once

#include "core/product.h"

#include <QString>
#include <QStringList>

#include <chrono>

// The fixed numbers of the one-instance rule and the link hand-off between two starts.
namespace instance {

using namespace std::chrono_literals;

inline constexpr quint16 kPort = 47664; // on 127.0.0.1 only
inline constexpr auto kConnectLimit = 2000ms;
inline constexpr int kTakeOverAttempts = 5;
inline constexpr auto kTakeOverPause = 400ms; // after every failed attempt, the last included
inline constexpr auto kKillLimit = 10s;
// How long another instance asked to end may take for its own network restore before it is
// killed (Linux; Windows ends it at once).
inline constexpr auto kEndWait = 3s;
// A copy started less than this before the instance may still be handing its link over: it is
// not ended (Linux). Covers the hand-off's connect limit with room to spare.
inline constexpr auto kHandOffMargin = 3s;
static_assert(kHandOffMargin > kConnectLimit);

// What the listener tolerates from a peer. A real sender writes one link and closes at
// once; anything bigger or slower is not one of ours and is dropped unread.
inline constexpr qsizetype kMessageCap = 128 * 1024;
inline constexpr auto kIdleLimit = 10s; // no byte for this long ends the connection
// Connections the system queues for the listener before it refuses more. The usual 50 fill up
// in a burst of local connections, and a second start caught behind them waits out the
// system's one-second retry or, twice unlucky, its connect limit.
inline constexpr int kAcceptQueue = 1024;

// The programs that hold the port as ours (file names without ".exe").
inline const QStringList kOurPrograms = { QStringLiteral("tarn_vpn"), QStringLiteral("tarnctl") };

// The message of a second start that has no link.
inline const QString kShowMessage = QStringLiteral("show");
inline const QString kLinkPrefix = product::kDeepLinkScheme;

} // namespace instance
