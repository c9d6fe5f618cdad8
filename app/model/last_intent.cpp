/*
 * Keeps the wish as a flag under its own key; the flag helpers' success result is dropped, so a
 * failed write shows only in the log.
 */
#include "model/last_intent.h"

#include "model/connection_values.h"
#include "model/flag_preference.h"

namespace lastintent {

bool wasOn(const Preferences& preferences)
{
    return flagpreference::isOn(preferences, kPreferenceKey, "the last intent");
}

void rememberOn(Preferences& preferences)
{
    flagpreference::set(preferences, kPreferenceKey, true, "the last intent");
}

void forget(Preferences& preferences)
{
    flagpreference::set(preferences, kPreferenceKey, false, "the last intent");
}

void settleAtQuit(Preferences& preferences, const QString& status)
{
    // Connecting counts as on here, so the wish survives.
    if (status == status::kDisconnected)
        forget(preferences);
}

} // namespace lastintent
