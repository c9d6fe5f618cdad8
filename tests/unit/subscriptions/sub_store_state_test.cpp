/*
 * Checks how the store loads, saves, selects and clears, and what it offers for a connection. Two
 * preference keys, tarn_sub and tarn_selected, mirror two observable values, and the tests compare
 * both sides after each step. Changes go to the preferences first and are published afterwards, so
 * a failed write leaves the published values alone. The links and the label are worked out from
 * the usable servers and the chosen name, without altering either.
 */
#include "core/json.h"
#include "deep_json.h"
#include "store_fixture.h"

#include <functional>

namespace {
const QString kAuto = QStringLiteral("Авто — лучший сервер");
}

TEST_F(StoreTest, LoadReadsBothKeysAndSurvivesABrokenSubscription)
{
    const TarnSubscription good = subscriptionOf({ server("A") });
    // The same text that save writes, so the last case reads back a real stored record.
    const QString goodText = json::fromStd(json::compact(good.toJson()));
    struct Case {
        const char* what;
        std::optional<QString> storedSub;
        bool loaded;
    };
    const Case cases[] = {
        { "absent", std::nullopt, false },
        { "empty", QString(), false },
        { "invalid JSON", QStringLiteral("{\"url\":"), false },
        { "not an object", QStringLiteral("[1,2]"), false },
        { "an object that is no subscription", QStringLiteral("{\"url\":5}"), false },
        { "a subscription", goodText, true },
    };
    for (const auto& c : cases) {
        MemoryPreferences prefs;
        if (c.storedSub)
            prefs.values.insert("tarn_sub", *c.storedSub);
        prefs.values.insert("tarn_selected", "A");
        // A new store for each case starts without a subscription, so a value left by an earlier
        // case cannot pass for a loaded one.
        SubStore fresh(prefs, http, clock);
        fresh.load();
        EXPECT_EQ(bool(fresh.sub.value()), c.loaded) << c.what;
        if (c.loaded) {
            EXPECT_EQ(*fresh.sub.value(), good) << c.what;
        }
        // The two keys are read independently: a broken subscription does not cost the user the
        // chosen server.
        EXPECT_EQ(fresh.selected.value(), "A") << c.what;
        EXPECT_EQ(prefs.text("tarn_sub"), c.storedSub) << "left as stored: " << c.what;
    }
}

TEST_F(StoreTest, LoadKeepsTheCurrentValueOnTextThatIsNoJsonObjectButDropsItForARejectedObject)
{
    store.save(subscriptionOf({ server("A") }));
    preferences.values.insert("tarn_sub", "not json");
    store.load();
    EXPECT_TRUE(store.sub.value());
    EXPECT_EQ(store.selected.value(), "");

    // This text does parse as an object, but servers must be a list. The record is rejected as a
    // whole and the value becomes null, unlike the text above that could not be parsed.
    preferences.values.insert("tarn_sub", "{\"servers\":{}}");
    store.load();
    EXPECT_FALSE(store.sub.value());
}

TEST_F(StoreTest, SaveSelectAndClearWriteFirstThenPublish)
{
    int subNotes = 0;
    int selectedNotes = 0;
    const auto whileStored = store.sub.listen([&](const TarnSubscriptionPtr&) {
        ++subNotes;
        EXPECT_TRUE(preferences.values.contains("tarn_sub")); // already stored when told
    });
    store.selected.listen([&](const QString& name) {
        ++selectedNotes;
        EXPECT_EQ(stored("tarn_selected"), name);
    });
    const TarnSubscription s = subscriptionOf({ server("A") });
    store.save(s);
    store.save(s); // an equal record is still a new one
    // Publishing compares pointers, not contents, so each save notifies even when the record is
    // equal.
    EXPECT_EQ(subNotes, 2);
    EXPECT_EQ(stored("tarn_sub"), json::fromStd(json::compact(s.toJson())));

    store.select("A");
    store.select("A"); // the same name is no change
    EXPECT_EQ(selectedNotes, 1);

    // The first listener expects the key to be present, while clear must remove it before telling
    // anyone. It is therefore swapped for one that expects the opposite.
    store.sub.unlisten(whileStored);
    store.sub.listen(
        [&](const TarnSubscriptionPtr&) { EXPECT_FALSE(preferences.values.contains("tarn_sub")); });
    store.clear();
    EXPECT_FALSE(store.sub.value());
    EXPECT_EQ(store.selected.value(), "");
    EXPECT_TRUE(preferences.values.isEmpty()); // both keys gone, not emptied
}

TEST_F(StoreTest, AFailingStoreReachesTheCallerAndPublishesNothing)
{
    store.save(subscriptionOf({ server("A") }));
    store.select("A");
    const TarnSubscriptionPtr before = store.sub.value();
    preferences.failWrites = true;
    EXPECT_THROW(store.save(subscriptionOf({ server("B") })), PreferencesError);
    EXPECT_THROW(store.select("B"), PreferencesError);
    // Clearing counts as a write too: if the keys cannot be removed, the values stay published.
    EXPECT_THROW(store.clear(), PreferencesError);
    EXPECT_EQ(store.sub.value(), before);
    EXPECT_EQ(store.selected.value(), "A");
}

TEST_F(StoreTest, LinksToConnectAndSelectedLabelFollowTheUsableList)
{
    const TarnServer a = server("A");
    // Shares its name with a but not its link, so the links show which of the two was picked.
    const TarnServer a2 = server("A", "vless://second-a@h:1");
    const TarnServer b = server("B");
    const TarnServer stub = server("⛔ Баланс закончился", "vless://stub@h:1");
    const TarnServer stubNamedC = server("C ⛔", "vless://c@h:1");
    struct Case {
        const char* what;
        std::optional<QList<TarnServer>> servers; // nothing: no subscription
        QString selected;
        QStringList links;
        QString label;
    };
    // A chosen name narrows the pool to one link only if a usable server bears exactly that name.
    // For b, a, a2 with "A" chosen, the first match gives a.link alone; with "a" chosen nothing
    // matches, so the links of all usable servers are offered under the automatic label.
    const Case cases[] = {
        { "no subscription", std::nullopt, "A", {}, kAuto },
        { "automatic", QList { a, stub, b }, "", { a.link, b.link }, kAuto },
        { "chosen", QList { a, b }, "B", { b.link }, "B" },
        { "chosen name twice: the first", QList { b, a, a2 }, "A", { a.link }, "A" },
        { "names compare exactly", QList { a, b }, "a", { a.link, b.link }, kAuto },
        { "chosen server gone", QList { a, b }, "Z", { a.link, b.link }, kAuto },
        { "chosen server is only a stub", QList { a, stubNamedC }, "C ⛔", { a.link }, kAuto },
        { "all stubs", QList { stub, stubNamedC }, "C ⛔", {}, kAuto },
        { "empty list", QList<TarnServer> {}, "", {}, kAuto },
        { "duplicates stay in the pool", QList { a, a2, a }, "", { a.link, a2.link, a.link }, kAuto },
    };
    for (const auto& c : cases) {
        // Takes away the previous case's subscription, which the case without servers would
        // otherwise inherit.
        store.clear();
        if (c.servers)
            store.save(subscriptionOf(*c.servers));
        store.select(c.selected);
        EXPECT_EQ(store.linksToConnect(), c.links) << c.what;
        EXPECT_EQ(store.selectedLabel(), c.label) << c.what;
        EXPECT_EQ(store.selected.value(), c.selected) << "readers never change the choice: " << c.what;
    }
}

TEST_F(StoreTest, ADeeplyNestedStoredSubscriptionLoadsAsNone)
{
    // Nesting of any tested depth, wherever it is placed, has to end in an empty subscription,
    // while the choice is still loaded.
    for (const int depth : kDeepJsonDepths) {
        for (const DeepJson& c : deepJsonCases(depth, "servers")) {
            MemoryPreferences prefs;
            prefs.values.insert("tarn_sub", QString::fromStdString(c.text));
            prefs.values.insert("tarn_selected", "A");
            SubStore fresh(prefs, http, clock);
            fresh.load();
            EXPECT_FALSE(fresh.sub.value()) << depth << ", " << c.placement;
            EXPECT_EQ(fresh.selected.value(), "A");
        }
    }
}
