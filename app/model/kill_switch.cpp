/*
 * Binds the shared flag helpers to the kill switch's own key and to the name their warnings carry.
 */
#include "model/kill_switch.h"

#include "model/flag_preference.h"

namespace killswitch {

bool isOn(const Preferences& preferences)
{
    return flagpreference::isOn(preferences, kPreferenceKey, "the kill switch");
}

bool set(Preferences& preferences, bool on)
{
    return flagpreference::set(preferences, kPreferenceKey, on, "the kill switch");
}

} // namespace killswitch
