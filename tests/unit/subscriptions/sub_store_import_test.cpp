/*
 * Checks importing from the user's input to the stored result, for pasted keys and for links that
 * must be downloaded. A successful import replaces the subscription and empties the choice. A
 * failed one must leave the published values and the preferences as they were, wherever it failed.
 * The tests build an earlier state, inject a failure into the input, the HTTP client or the
 * preferences, run the import on the manual clock and compare.
 */
#include "core/format_error.h"
#include "core/json.h"
#include "store_fixture.h"
#include "task_probe.h"

using namespace std::chrono_literals;

namespace {
const QByteArray kLinks = "vless://a@h:443#Alpha\nvless://b@h:443#Beta\n";

// Rethrows the error to find its type. A FormatError gives its bare text and other standard
// exceptions get a prefix, so a case cannot pass with the right words from the wrong kind of
// error. The pointer must not be null.
QString messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FormatError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}
} // namespace

class ImportTest : public StoreTest {
public:
    // Runs a task to its end on the manual clock.
    template <typename T> void finish(TaskProbe<T>& probe)
    {
        // Ends only if the task finishes through the passing of manual time; a task waiting for
        // anything else would loop here forever.
        while (!probe.done())
            clock.advance(100ms);
    }
    // An earlier subscription with a choice, as stored by the app.
    void haveEarlierState()
    {
        store.save(subscriptionOf({ server("Old") }, "https://old.example/s"));
        store.select("Old");
        // Taken after both writes, so the snapshot holds the subscription together with its
        // choice.
        earlierSub = store.sub.value();
        earlierValues = preferences.values;
    }
    void expectEarlierState(const char* what)
    {
        // This compares the pointers, not the contents: even an equal copy published in place of
        // the old subscription would fail.
        EXPECT_EQ(store.sub.value(), earlierSub) << what;
        EXPECT_EQ(store.selected.value(), "Old") << what;
        // The whole map is compared, so a leftover extra key is noticed as well as a changed
        // value.
        EXPECT_EQ(preferences.values, earlierValues) << what;
    }

    TarnSubscriptionPtr earlierSub;
    QMap<QString, QVariant> earlierValues;
};

TEST_F(ImportTest, PastedKeysBecomeASubscriptionWithoutUrlAndResetTheChoice)
{
    haveEarlierState();
    TaskProbe<TarnSubscription> probe(
        store.importLink(QStringLiteral("  vless://a@h:443#Alpha\nvless://b@h:1 ")));
    ASSERT_TRUE(probe.done()); // no waiting: nothing to download
    const TarnSubscription& s = probe.result();
    EXPECT_EQ(s.url, "");
    ASSERT_EQ(s.servers.size(), 2);
    EXPECT_EQ(s.servers[0].name, "Alpha");
    EXPECT_EQ(s.servers[1].name, "Сервер 2");
    EXPECT_FALSE(s.expire);
    EXPECT_EQ(s.announce, "");
    EXPECT_EQ(s.title, "");
    EXPECT_EQ(s.updatedAt, clock.now());
    EXPECT_EQ(*store.sub.value(), s);
    EXPECT_EQ(store.selected.value(), "");
    EXPECT_EQ(stored("tarn_selected"), "");
    // stored() also returns an empty string for an absent key; this line proves that the empty
    // choice was really written.
    EXPECT_TRUE(preferences.values.contains("tarn_selected"));
    EXPECT_EQ(stored("tarn_sub"), json::fromStd(json::compact(s.toJson())));
    EXPECT_TRUE(http.requests().empty());
}

TEST_F(ImportTest, ADeepLinkDownloadsTheSubscription)
{
    haveEarlierState();
    // The body is base64 and the title is encoded separately, so both decodings are exercised in
    // one import.
    serveBody(kLinks.toBase64(), { { "profile-title", "base64:0J/RgNC40LLQtdGC" } });
    TaskProbe<TarnSubscription> probe(
        store.importLink(QStringLiteral("DOVEDUR://import?url=https%3A%2F%2Fsub.example%2Fs%2Fx")));
    finish(probe);
    // The streamed text is evaluated only when the assertion fails, so messageOf() is not called
    // for a task that succeeded.
    ASSERT_FALSE(probe.failed()) << messageOf(probe.error()).toStdString();
    EXPECT_EQ(probe.result().url, "https://sub.example/s/x");
    EXPECT_EQ(probe.result().title, "Привет");
    EXPECT_EQ(store.sub.value()->servers.size(), 2);
    EXPECT_EQ(store.selected.value(), "");
    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(http.requests().front().url, "https://sub.example/s/x");
}

TEST_F(ImportTest, EveryFailureLeavesTheStoredStateAsItWas)
{
    struct Case {
        const char* what;
        const char* input;
        std::function<void(ImportTest&)> arrange;
        QString message; // the format error's text, or "other: ..." for store errors
    };
    const auto serveLinks = [](ImportTest& t) { t.serveBody(kLinks); };
    const Case cases[] = {
        { "rejected input", "hello", {}, "Это не похоже на ссылку подписки TARN VPN" },
        { "capital scheme", "HTTPS://sub.example/s", {}, "Это не похоже на ссылку подписки TARN VPN" },
        { "deep link without url", "dovedur://import?u=1", {}, "Это не похоже на ссылку подписки TARN VPN" },
        { "keys that are all placeholders", "vless://HOST_PLACEHOLDER#a vless://x@HOST_PLACEHOLDER", {},
            "Ключ не распознан" },
        { "server keeps answering 503", "https://sub.example/s",
            [](ImportTest& t) {
                t.http.setResponder([](const HttpRequest&) { return FakeHttpAnswer::reply(503); });
            },
            "Не удалось скачать подписку. Проверьте интернет и ссылку." },
        { "server never answers", "https://sub.example/s",
            [](ImportTest& t) {
                t.http.setResponder([](const HttpRequest&) { return FakeHttpAnswer::hang(); });
            },
            "Не удалось скачать подписку. Проверьте интернет и ссылку." },
        { "body without links", "https://sub.example/s", [](ImportTest& t) { t.serveBody("garbage"); },
            "Не удалось скачать подписку. Проверьте интернет и ссылку." },
        { "store cannot be read", "https://sub.example/s",
            [&](ImportTest& t) {
                // The download is made to work, so the expected error can only come from the
                // preferences.
                serveLinks(t);
                t.preferences.failReads = true;
            },
            "other: injected read failure" },
        { "subscription cannot be written", "https://sub.example/s",
            [&](ImportTest& t) {
                serveLinks(t);
                t.preferences.failWritesTo = { "tarn_sub" };
            },
            "other: injected write failure" },
        { "selection cannot be written", "https://sub.example/s",
            [&](ImportTest& t) {
                // If the new subscription is already written when this write fails, it has to be
                // put back; otherwise the old choice would stand beside a new server list.
                serveLinks(t);
                t.preferences.failWritesTo = { "tarn_selected" };
            },
            "other: injected write failure" },
        { "selection cannot be written, pasted key", "vless://k@h:1#K",
            [](ImportTest& t) { t.preferences.failWritesTo = { "tarn_selected" }; },
            "other: injected write failure" },
    };
    for (const auto& c : cases) {
        // Assigned into the same object because the store was built on it. This also drops the
        // failure switches set by the previous case.
        preferences = MemoryPreferences();
        store.clear();
        // Must come before arrange, or the injected write failures would hit this setup instead of
        // the import.
        haveEarlierState();
        if (c.arrange)
            c.arrange(*this);
        TaskProbe<TarnSubscription> probe(store.importLink(QString::fromUtf8(c.input)));
        finish(probe);
        ASSERT_TRUE(probe.failed()) << c.what;
        EXPECT_EQ(messageOf(probe.error()), c.message) << c.what;
        preferences.failReads = false;
        expectEarlierState(c.what);
        // Removes this case's answers so that they cannot serve the next one.
        http.setResponder({});
    }
}

TEST_F(ImportTest, AFailedSelectionWriteRestoresAnAbsentSubscription)
{
    // With no earlier subscription, undoing the import means removing the key, not writing an
    // empty value.
    preferences.failWritesTo = { "tarn_selected" };
    TaskProbe<TarnSubscription> probe(store.importLink(QStringLiteral("vless://k@h:1")));
    ASSERT_TRUE(probe.failed());
    EXPECT_FALSE(preferences.values.contains("tarn_sub"));
    EXPECT_FALSE(store.sub.value());
}
