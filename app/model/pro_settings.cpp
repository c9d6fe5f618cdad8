/*
 * Reads and writes the four toggles through one table of keys and member pointers, so loading and
 * saving cannot drift apart in their key names. Loading falls back to the defaults at every stage
 * that yields no usable object.
 */
#include "model/pro_settings.h"

#include <array>

namespace {

constexpr std::array kFields = {
    std::pair { "ruDirect", &ProSettings::ruDirect },
    std::pair { "tlsFragment", &ProSettings::tlsFragment },
    std::pair { "tlsPadding", &ProSettings::tlsPadding },
    std::pair { "tlsMixedSni", &ProSettings::tlsMixedSni },
};

} // namespace

ProSettings ProSettings::load(const Preferences& preferences)
{
    const auto stored = preferences.text(QString::fromLatin1(kPreferenceKey));
    if (!stored || stored->isEmpty())
        return {};
    const auto decoded = json::parse(json::toStd(*stored));
    if (!decoded || !decoded->is_object())
        return {};
    return fromJson(*decoded).value_or(ProSettings {});
}

std::optional<ProSettings> ProSettings::fromJson(const Json& object)
{
    // Starts from the defaults, so an object holding only "tlsFragment" false gives false there
    // and true for the other three.
    ProSettings settings;
    for (const auto& [key, field] : kFields) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            continue;
        // A wrong kind, such as 1 in place of true, also discards the toggles already read; load
        // then returns the defaults.
        if (!it->is_boolean())
            return std::nullopt;
        settings.*field = it->get<bool>();
    }
    return settings;
}

Json ProSettings::toJson() const
{
    Json object = Json::object();
    for (const auto& [key, field] : kFields)
        object[key] = this->*field;
    return object;
}

void ProSettings::save(Preferences& preferences) const
{
    preferences.setText(QString::fromLatin1(kPreferenceKey), json::fromStd(json::compact(toJson())));
}
