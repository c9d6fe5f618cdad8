/*
 * Runs the store's refresh against a fake HTTP side, a hand-moved clock and in-memory preferences.
 * A case saves a subscription, sets what the server will answer, starts a refresh and moves the
 * clock until the task ends, then compares the published values with the stored keys. The
 * published pointer serves as an identity check: the same pointer means that the subscription was
 * not replaced. The hourly timer is tested by moving the clock and counting requests.
 */
#include "store_fixture.h"
#include "task_probe.h"

using namespace std::chrono_literals;

class RefreshTest : public StoreTest {
public:
    // Pauses between attempts pass only on the fake clock, so it has to be pushed forward until
    // the task ends. A refresh that ends at once leaves the clock where it was, and the later
    // check of updatedAt against clock.now() relies on that.
    bool refreshNow()
    {
        TaskProbe<bool> probe(store.refresh());
        while (!probe.done())
            clock.advance(100ms);
        return probe.result();
    }
};

TEST_F(RefreshTest, NothingToRefreshGivesFalseWithoutTraffic)
{
    EXPECT_FALSE(refreshNow());
    store.save(subscriptionOf({ server("A") }, "")); // made from pasted keys
    const TarnSubscriptionPtr before = store.sub.value();
    TaskProbe<bool> probe(store.refresh());
    ASSERT_TRUE(probe.done()); // at once
    EXPECT_FALSE(probe.result());
    EXPECT_TRUE(http.requests().empty());
    EXPECT_EQ(store.sub.value(), before);
}

TEST_F(RefreshTest, KeepsOrResetsTheChoiceByTheNewUsableList)
{
    struct Case {
        const char* what;
        QString chosen;
        QByteArray newBody;
        QString choiceAfter;
    };
    const Case cases[] = {
        { "chosen server still there", "B", "vless://x#A vless://y#B", "B" },
        { "chosen server gone", "B", "vless://x#A vless://y#C", "" },
        { "chosen server now a stub", "B", "vless://x#A vless://y#B%E2%9B%94", "" },
        { "automatic stays automatic", "", "vless://x#A", "" },
    };
    for (const auto& c : cases) {
        store.save(subscriptionOf({ server("A"), server("B") }));
        store.select(c.chosen);
        serveBody(c.newBody);
        const TarnSubscriptionPtr before = store.sub.value();
        int selectionNotes = 0;
        // Listening starts after the setup's own select, so only the refresh can raise the count.
        const auto id = store.selected.listen([&](const QString&) { ++selectionNotes; });

        EXPECT_TRUE(refreshNow()) << c.what;

        store.selected.unlisten(id);
        EXPECT_NE(store.sub.value(), before) << c.what;
        EXPECT_EQ(store.sub.value()->url, "https://sub.example/s") << c.what;
        EXPECT_EQ(store.sub.value()->updatedAt, clock.now()) << c.what;
        EXPECT_EQ(store.selected.value(), c.choiceAfter) << c.what;
        EXPECT_EQ(stored("tarn_selected"), c.choiceAfter) << c.what;
        // A choice falling from "B" to "" is announced once; "B" staying "B" is not announced.
        EXPECT_EQ(selectionNotes, c.chosen == c.choiceAfter ? 0 : 1) << c.what;
    }
}

TEST_F(RefreshTest, AFailedRefreshChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void(RefreshTest&)> arrange;
        bool throws;
    };
    const Case cases[] = {
        { "download fails", [](RefreshTest& t) { t.serveBody("no links"); }, false },
        { "subscription write fails",
            [](RefreshTest& t) {
                t.serveBody("vless://x#Z");
                t.preferences.failWritesTo = { "tarn_sub" };
            },
            true },
        { "selection write fails",
            [](RefreshTest& t) {
                // The new list has no "B", so the refresh must reset the choice as well as store
                // the list. When one of these writes fails, the other key may not stay changed.
                t.serveBody("vless://x#Z");
                t.preferences.failWritesTo = { "tarn_selected" };
            },
            true },
    };
    for (const auto& c : cases) {
        // Drops the failure set by the case before, which would otherwise make the save or select
        // below throw.
        preferences = MemoryPreferences();
        store.save(subscriptionOf({ server("A"), server("B") }));
        store.select("B");
        const TarnSubscriptionPtr before = store.sub.value();
        const auto storedBefore = preferences.values;
        c.arrange(*this);

        TaskProbe<bool> probe(store.refresh());
        while (!probe.done())
            clock.advance(100ms);

        EXPECT_EQ(probe.failed(), c.throws) << c.what;
        // A task that threw has no result to read.
        if (!c.throws) {
            EXPECT_FALSE(probe.result()) << c.what;
        }
        EXPECT_EQ(store.sub.value(), before) << c.what;
        EXPECT_EQ(store.selected.value(), "B") << c.what;
        EXPECT_EQ(preferences.values, storedBefore) << c.what;
    }
}

TEST_F(RefreshTest, AutoRefreshTicksHourlyFromTheLastStart)
{
    store.save(subscriptionOf({ server("A") }));
    serveBody("vless://x#A");
    int refreshed = 0;
    store.startAutoRefresh([&] { ++refreshed; });
    clock.advance(30min);
    EXPECT_TRUE(http.requests().empty()); // nothing at once

    store.startAutoRefresh([&] { ++refreshed; }); // the period restarts here
    EXPECT_EQ(clock.activeTimers(), 1u);
    // The first start's hour would end 30 minutes into this step, so the silence proves that its
    // timer was replaced.
    clock.advance(59min + 59s);
    EXPECT_TRUE(http.requests().empty());
    clock.advance(1s);
    EXPECT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(refreshed, 1);

    serveBody("garbage"); // a false refresh calls nothing
    // The tick comes after one hour and its three attempts fit into the 3 s, taking the count from
    // 1 to 4.
    clock.advance(1h + 3s);
    EXPECT_EQ(http.requests().size(), 4u);
    EXPECT_EQ(refreshed, 1);

    store.clear(); // the timer keeps running and finds nothing to refresh
    clock.advance(2h);
    EXPECT_EQ(http.requests().size(), 4u);
    EXPECT_EQ(clock.activeTimers(), 1u);
}

TEST_F(RefreshTest, AutoRefreshTicksDoNotWaitForOneAnother)
{
    store.save(subscriptionOf({ server("A") }));
    http.setResponder([](const HttpRequest&) { return FakeHttpAnswer::hang(); });
    // No callback is given, and the successful refresh of the second tick has to cope with that.
    store.startAutoRefresh({});
    clock.advance(1h);
    EXPECT_EQ(http.inFlight(), 1);
    http.setResponder([](const HttpRequest&) { return FakeHttpAnswer::reply(200, "vless://x#A"); });
    clock.advance(1h); // the first tick's attempts are long over; the second tick stores
    EXPECT_EQ(http.inFlight(), 0);
    EXPECT_EQ(store.sub.value()->servers.first().link, "vless://x#A");
}
