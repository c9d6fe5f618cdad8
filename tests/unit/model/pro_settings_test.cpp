/*
 * Checks how four switches are loaded from and saved to one JSON text in the preferences. A
 * missing or unusable text loads as all true and stays in the store as it was, while a failing
 * store throws to the caller. Saving writes the whole object anew, with its keys in a fixed order.
 */
#include "deep_json.h"
#include "memory_preferences.h"
#include "model/pro_settings.h"

#include <gtest/gtest.h>

TEST(ProSettings, LoadTable)
{
    struct Case {
        const char* stored;
        ProSettings expected;
    };
    const ProSettings allTrue {};
    // One value of a wrong type discards the whole object: with tlsPadding 0 the valid ruDirect
    // false is lost too. A null only counts as absent, so the tlsFragment false beside it still
    // applies.
    const Case cases[] = {
        { "", allTrue },
        { R"({"ruDirect":false})", { false, true, true, true } },
        { R"({"ruDirect":null,"tlsFragment":false})", { true, false, true, true } },
        { R"({"ruDirect":"false"})", allTrue },
        { R"({"ruDirect":false,"tlsPadding":0})", allTrue },
        { R"({"tlsMixedSni":false,"tlsPadding":false,"extra":5})", { true, true, false, false } },
        { R"([false])", allTrue },
        { R"(not json)", allTrue },
        { R"("text")", allTrue },
        { R"({"RuDirect":false})", allTrue },
    };
    for (const auto& c : cases) {
        MemoryPreferences prefs;
        prefs.setText("tarn_settings", QString::fromUtf8(c.stored));
        EXPECT_EQ(ProSettings::load(prefs), c.expected) << c.stored;
        EXPECT_EQ(prefs.text("tarn_settings"), QString::fromUtf8(c.stored)) << "left unchanged";
    }
    MemoryPreferences empty;
    EXPECT_EQ(ProSettings::load(empty), allTrue);
}

TEST(ProSettings, SwitchingRuDirectOffStoresAllFourKeysInOrder)
{
    MemoryPreferences prefs;
    ProSettings settings = ProSettings::load(prefs);
    settings.ruDirect = false;
    settings.save(prefs);
    EXPECT_EQ(prefs.text("tarn_settings"),
        QStringLiteral(R"({"ruDirect":false,"tlsFragment":true,"tlsPadding":true,"tlsMixedSni":true})"));

    // The round trip drops the unknown key and writes the three missing ones with their default
    // true.
    prefs.setText("tarn_settings", R"({"extra":1,"tlsFragment":false})");
    ProSettings::load(prefs).save(prefs);
    EXPECT_EQ(prefs.text("tarn_settings"),
        QStringLiteral(R"({"ruDirect":true,"tlsFragment":false,"tlsPadding":true,"tlsMixedSni":true})"));
}

TEST(ProSettings, StoreFailuresReachTheCaller)
{
    MemoryPreferences prefs;
    prefs.failReads = true;
    EXPECT_THROW(ProSettings::load(prefs), PreferencesError);
    prefs.failWrites = true;
    EXPECT_THROW(ProSettings {}.save(prefs), PreferencesError);
}

TEST(ProSettings, DeeplyNestedStoredTextReadsAsTheDefaults)
{
    // Deep nesting must end like text that is not JSON, with the defaults and no exception.
    for (const int depth : kDeepJsonDepths) {
        for (const DeepJson& c : deepJsonCases(depth, "ruDirect")) {
            MemoryPreferences prefs;
            prefs.values.insert("tarn_settings", QString::fromStdString(c.text));
            EXPECT_EQ(ProSettings::load(prefs), ProSettings {}) << depth << " levels, " << c.placement;
        }
    }
}
