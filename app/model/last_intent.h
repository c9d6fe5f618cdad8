#pragma once

#include <QString>

class Preferences;

// The user's last wish for the tunnel, kept across runs so that a start after an "on" connects
// again, as a press of the power button would. The user's on sets it; the user's off, a
// connect that failed and a quit while the tunnel is off clear it. A quit or a sign-out while
// on leaves it, which is the point. Store failures are contained: one warning, and a start
// that cannot read it does not connect.
namespace lastintent {

// "on", or nothing.
inline const QString kPreferenceKey = QStringLiteral("tarn_last_intent");

bool wasOn(const Preferences& preferences);
void rememberOn(Preferences& preferences);
void forget(Preferences& preferences);
// At the quit, before the tunnel goes down: with the tunnel already off, the next start stays
// off too.
void settleAtQuit(Preferences& preferences, const QString& status);

} // namespace lastintent
