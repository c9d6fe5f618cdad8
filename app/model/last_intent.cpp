#include "model/last_intent.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/preferences.h"
#include "model/connection_values.h"

namespace lastintent {

bool wasOn(const Preferences& preferences)
{
    try {
        return preferences.text(kPreferenceKey) == kOn;
    } catch (...) {
        qCWarning(lcCore).noquote() << "reading the last intent failed:" << failureText();
        return false;
    }
}

void rememberOn(Preferences& preferences)
{
    try {
        preferences.setText(kPreferenceKey, kOn);
    } catch (...) {
        qCWarning(lcCore).noquote() << "keeping the last intent failed:" << failureText();
    }
}

void forget(Preferences& preferences)
{
    try {
        preferences.remove(kPreferenceKey);
    } catch (...) {
        qCWarning(lcCore).noquote() << "clearing the last intent failed:" << failureText();
    }
}

void settleAtQuit(Preferences& preferences, const QString& status)
{
    if (status == status::kDisconnected)
        forget(preferences);
}

} // namespace lastintent
