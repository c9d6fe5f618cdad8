#include "model/kill_switch.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/preferences.h"

namespace killswitch {

bool isOn(const Preferences& preferences)
{
    try {
        return preferences.text(kPreferenceKey) == kOn;
    } catch (...) {
        qCWarning(lcCore).noquote() << "reading the kill switch failed, it counts as off:" << failureText();
        return false;
    }
}

bool set(Preferences& preferences, bool on)
{
    try {
        if (on)
            preferences.setText(kPreferenceKey, kOn);
        else
            preferences.remove(kPreferenceKey);
        return true;
    } catch (...) {
        qCWarning(lcCore).noquote() << "storing the kill switch failed:" << failureText();
        return false;
    }
}

} // namespace killswitch
