// Speed of the subscription paths that grow with the list, at the most servers one
// subscription keeps: a downloaded body turned into servers (plain and base64), the stored form
// written and read back, and the two stretches the main thread runs without a pause: an import
// stored into the real preferences file, and the start-up's load from it.
#include "core/input_limits.h"
#include "core/json.h"
#include "subscriptions/sub_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The body, the expected server count in the checks and the links/s rate all come from this
// number, so they change together.
constexpr int kLinks = int(limits::kServersPerSubscription);

// A realistic body: reality links with parameters and percent-encoded Cyrillic names.
QByteArray linkList()
{
    QByteArray body;
    for (int i = 0; i < kLinks; ++i) {
        // The base number keeps the last UUID group at twelve digits: link 7 ends in 100000000007.
        // The index also goes into the host and the name, so no two links are equal.
        body += "vless://3f6c1b2e-8d4a-4c5e-9b7f-" + QByteArray::number(100000000000LL + i) + "@node"
            + QByteArray::number(i)
            + ".example.net:443?encryption=none&flow=xtls-rprx-vision"
              "&security=reality&sni=www.example.com&fp=chrome&pbk="
              "Q2hhbmdlVGhpc0tleUZvclRlc3RzT25seTEyMzQ1Njc4"
              "&sid=6ba85179&type=tcp#%D0%A1%D0%B5%D1%80%D0%B2%D0%B5%D1%80%20"
            + QByteArray::number(i) + "\n";
    }
    return body;
}

// Answers every request at once with the same body.
class InstantHttp final : public HttpClient {
public:
    explicit InstantHttp(QByteArray body)
        : m_body(std::move(body))
    {
    }
    // Has no co_await, so the coroutine runs to its end within the call. That is what lets the
    // benchmarks work without an event loop.
    QCoro::Task<HttpResult> get(HttpRequest) override
    {
        HttpResponse response;
        response.status = 200;
        // Assigned, not moved out of the member, because every pass asks for the body again.
        response.body = m_body;
        response.headers.add("subscription-userinfo", "upload=0; download=0; expire=1900000000");
        co_return HttpResult(std::move(response));
    }

private:
    QByteArray m_body;
};

// Reads find nothing and writes are dropped, so the fetch benchmarks include no storage work.
class NoPreferences final : public Preferences {
public:
    std::optional<QString> text(const QString&) const override { return std::nullopt; }
    void setText(const QString&, const QString&) override { }
    std::optional<qint64> integer(const QString&) const override { return std::nullopt; }
    void setInteger(const QString&, qint64) override { }
    void remove(const QString&) override { }
};

// Times whole fetches of one body through a single store made before the loop. The body is built
// by the caller, also outside the timing.
void fetchBody(benchmark::State& state, const QByteArray& body)
{
    SystemClock clock;
    InstantHttp http(body);
    NoPreferences preferences;
    SubStore store(preferences, http, clock);
    for (auto _ : state) {
        // Nothing in the path waits, so the task has finished when fetch returns.
        std::optional<TarnSubscription> result;
        // The closure has a name because the coroutine reaches its captures through it; it must
        // live until the task has run.
        auto task
            = [&]() -> QCoro::Task<> { result = co_await store.fetch(QStringLiteral("https://s.example/")); };
        task();
        // Also catches a fetch that did suspend: nothing would resume it here, and the result
        // would still be empty.
        if (!result || result->servers.size() != kLinks)
            state.SkipWithError("wrong parse");
        benchmark::DoNotOptimize(result);
    }
    // Counts the bytes as delivered. Base64 turns 300 bytes into 400, so compare the plain and
    // base64 runs by links/s, not by bytes.
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["links/s"]
        = benchmark::Counter(double(state.iterations()) * kLinks, benchmark::Counter::kIsRate);
}

void BM_ParsePlainBody(benchmark::State& state)
{
    fetchBody(state, linkList());
}

void BM_ParseBase64Body(benchmark::State& state)
{
    fetchBody(state, linkList().toBase64());
}

// The parser alone: the conversion to QString happens before the loop, and what BM_ParsePlainBody
// takes beyond this is the rest of the fetch.
void BM_ParseLinksOnly(benchmark::State& state)
{
    const QString text = QString::fromUtf8(linkList());
    for (auto _ : state)
        benchmark::DoNotOptimize(SubStore::parseLinks(text));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

// Sends the links through the real parser, so the servers have the form an import gives them.
// Fixed times, not the clock's, keep the stored text the same from run to run.
TarnSubscription serversAtTheCap()
{
    TarnSubscription s;
    s.url = QStringLiteral("https://s.example/sub/token");
    s.servers = SubStore::parseLinks(QString::fromUtf8(linkList()));
    s.expire = Instant(std::chrono::seconds(1900000000));
    s.updatedAt = Instant(std::chrono::seconds(1800000000));
    s.title = QStringLiteral("TARN");
    return s;
}

void BM_StoredFormRoundTrip(benchmark::State& state)
{
    const TarnSubscription s = serversAtTheCap();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = json::compact(s.toJson());
        const auto back = TarnSubscription::fromJson(*json::parse(text));
        if (!back || back->servers.size() != kLinks)
            state.SkipWithError("round trip lost servers");
        // The same in each pass; reported below as a plain size, not as a rate.
        bytes = text.size();
        benchmark::DoNotOptimize(back);
    }
    state.counters["stored_bytes"] = double(bytes);
}

void BM_StoredFormWrite(benchmark::State& state)
{
    const TarnSubscription s = serversAtTheCap();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::compact(s.toJson()));
}

void BM_StoredFormRead(benchmark::State& state)
{
    const std::string text = json::compact(serversAtTheCap().toJson());
    // Covers both steps, text to JSON and JSON to subscription; the text itself is written once,
    // before the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(TarnSubscription::fromJson(*json::parse(text)));
}

// From the downloaded body to the stored file: everything after the download's last wait.
void BM_ImportIntoTheFile(benchmark::State& state)
{
    SystemClock clock;
    InstantHttp http(linkList());
    // Declared before the preferences and the store, so the folder is removed only after both are
    // gone. All passes share one file, so from the second on the import meets what the one before
    // stored.
    QTemporaryDir dir;
    const auto preferences = openIniPreferences(dir.filePath(QStringLiteral("preferences.ini")));
    SubStore store(*preferences, http, clock);
    for (auto _ : state) {
        bool imported = false;
        auto task = [&]() -> QCoro::Task<> {
            const TarnSubscription sub = co_await store.importLink(QStringLiteral("https://s.example/"));
            // Set only after the import has returned, so an unfinished import counts as a failure
            // just as a short list does.
            imported = sub.servers.size() == kLinks;
        };
        task();
        if (!imported)
            state.SkipWithError("import failed");
    }
}

// The start-up's load of a full subscription from the file.
void BM_LoadFromTheFile(benchmark::State& state)
{
    SystemClock clock;
    InstantHttp http({});
    QTemporaryDir dir;
    const auto preferences = openIniPreferences(dir.filePath(QStringLiteral("preferences.ini")));
    SubStore writer(*preferences, http, clock);
    writer.save(serversAtTheCap());
    for (auto _ : state) {
        // A new store for each pass, so that the check cannot be met by servers left from the pass
        // before. Its construction is timed too; opening the preferences is not.
        SubStore store(*preferences, http, clock);
        store.load();
        if (!store.sub.value() || store.sub.value()->servers.size() != kLinks)
            state.SkipWithError("load lost servers");
    }
}

} // namespace

// Registration happens before main, and the benchmarks run in this order. The unit changes only
// how times are shown.
BENCHMARK(BM_ImportIntoTheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromTheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePlainBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBase64Body)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLinksOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredFormRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredFormWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredFormRead)->Unit(benchmark::kMillisecond);
