#pragma once

#include "core/json.h"
#include "core/preferences.h"

#include <optional>

// The user's connection toggles, stored whole as compact JSON under "tarn_settings" and read
// afresh at every use (there is no cached copy).
struct ProSettings {
    bool ruDirect = true;
    bool tlsFragment = true;
    bool tlsPadding = true; // carried along, read by nothing
    bool tlsMixedSni = true; // carried along, read by nothing

    static constexpr const char* kPreferenceKey = "tarn_settings";

    // A store failure propagates; anything unreadable in the stored text gives all four true.
    static ProSettings load(const Preferences& preferences);
    // Missing or null keys read as true; a value of any other kind fails the whole record.
    static std::optional<ProSettings> fromJson(const Json& object);
    Json toJson() const;
    // Replaces the stored text; a store failure propagates.
    void save(Preferences& preferences) const;

    bool operator==(const ProSettings&) const = default;
};
