/*
 * Keeps a yes-or-no as the presence of one text under a key, and turns every exception of the
 * store into a logged warning and a false result.
 */
#include "model/flag_preference.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/preferences.h"

namespace flagpreference {

bool isOn(const Preferences& preferences, const QString& key, const char* what)
{
    try {
        return preferences.text(key) == kOn;
    } catch (...) {
        qCWarning(lcCore).noquote() << "reading" << what << "failed:" << failureText();
        return false;
    }
}

bool set(Preferences& preferences, const QString& key, bool on, const char* what)
{
    try {
        // Off removes the key instead of storing a second word, so off and never set read alike.
        if (on)
            preferences.setText(key, kOn);
        else
            preferences.remove(key);
        return true;
    } catch (...) {
        qCWarning(lcCore).noquote() << (on ? "keeping" : "clearing") << what << "failed:" << failureText();
        return false;
    }
}

} // namespace flagpreference
