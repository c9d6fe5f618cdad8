#pragma once

#include "core/clock.h"
#include "model/server_latency.h"

#include <QString>
#include <QVariantMap>

// How the picker shows one server's last latency: a number in ms with one of three marks,
// "—" for a server that did not answer, and the age of a reading older than five minutes.
namespace latencymark {

// The mark's three levels; None is a server without a reading or without an answer.
enum Level { None = 0, Fast = 1, Fair = 2, Slow = 3 };

// The entry's members "latency" (text, empty without a reading), "latencyLevel",
// "latencyAge" (empty while fresh) and "latencyOld" (read from a core that no longer runs).
QVariantMap entry(const ServerLatency* reading, bool live, Instant now);

} // namespace latencymark
