#pragma once

#include <QString>

class Preferences;

// A yes-or-no the program keeps under a key of its own: "on", or no value at all. Store
// failures are contained: one warning naming `what`, and a flag that cannot be read is off.
namespace flagpreference {

inline const QString kOn = QStringLiteral("on");

bool isOn(const Preferences& preferences, const QString& key, const char* what);
// False when the store refused it (one warning): the flag then keeps its old value.
bool set(Preferences& preferences, const QString& key, bool on, const char* what);

} // namespace flagpreference
