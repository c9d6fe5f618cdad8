#pragma once

#include <QString>

class Preferences;

// The user's kill switch: while it is on and the user's on stands, nothing leaves the machine
// outside the tunnel whenever the tunnel is not up, until the user's off. Off unless the user
// turned it on; kept under its own key ("on" or nothing) because the connection toggles read a
// missing value as on. Store failures are contained: one warning, and a switch that cannot be
// read is off.
namespace killswitch {

inline const QString kPreferenceKey = QStringLiteral("tarn_kill_switch");

bool isOn(const Preferences& preferences);
// False when the store refused it (one warning); the switch then keeps its old position.
bool set(Preferences& preferences, bool on);

} // namespace killswitch
