// The two yes-or-no preferences: what a stored text reads as, and that a store which fails
// costs one warning and never the program.
#include "captured_warnings.h"
#include "memory_preferences.h"
#include "model/kill_switch.h"
#include "model/last_intent.h"

#include <gtest/gtest.h>

#include <optional>

TEST(FlagPreference, OnlyOnReadsAsOnAndAFailingStoreIsOffWithOneWarning)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool failReads;
        bool on;
    };
    // Only the exact text "on" counts, so "true" reads as off. The last case stores "on" and still
    // expects off, which shows that the failed read decides and not a missing value.
    const Case cases[] = {
        { "nothing stored", std::nullopt, false, false },
        { "on", QStringLiteral("on"), false, true },
        { "another text", QStringLiteral("true"), false, false },
        { "an unreadable store", QStringLiteral("on"), true, false },
    };
    for (const Case& c : cases) {
        for (const QString& key : { killswitch::kPreferenceKey, lastintent::kPreferenceKey }) {
            SCOPED_TRACE(std::string(c.name) + ", " + key.toStdString());
            MemoryPreferences preferences;
            if (c.stored)
                preferences.setText(key, *c.stored);
            preferences.failReads = c.failReads;
            // Capturing starts after the preference is written and anew in each pass, so the count
            // covers this one read.
            const CapturedWarnings warnings;
            const bool on = key == killswitch::kPreferenceKey ? killswitch::isOn(preferences)
                                                              : lastintent::wasOn(preferences);
            EXPECT_EQ(on, c.on);
            EXPECT_EQ(warnings.lines().size(), c.failReads ? 1 : 0);
        }
    }
}

TEST(FlagPreference, TheKillSwitchIsStoredAsOnOrNothingAndARefusedStoreSaysSo)
{
    MemoryPreferences preferences;
    EXPECT_TRUE(killswitch::set(preferences, true));
    EXPECT_EQ(preferences.text(killswitch::kPreferenceKey), std::optional(QStringLiteral("on")));
    EXPECT_TRUE(killswitch::set(preferences, false));
    // Switching off removes the entry instead of storing another text, so off and never set look
    // the same in the store.
    EXPECT_EQ(preferences.text(killswitch::kPreferenceKey), std::nullopt);

    preferences.failWrites = true;
    const CapturedWarnings warnings;
    EXPECT_FALSE(killswitch::set(preferences, true));
    // The switch was cleared above, so a refused write leaves it off. The single warning expected
    // below covers the failed set and this read together.
    EXPECT_FALSE(killswitch::isOn(preferences));
    EXPECT_EQ(warnings.lines().size(), 1);
}
