/*
 * Drives the latency polling on a manual clock: first how the core's JSON answer becomes a
 * reading, then when the reader asks for readings and what it publishes. ScriptedLatency stands in
 * for the core and logs its requests in order. Polling needs both a started reader and
 * `values.latencyWanted`; a reading then goes from the source through the reader into
 * `values.latency`, keyed by link instead of node tag. A reading in which a server has no result
 * leads to a test request, and a test that brings figures leads to a second reading. Time moves
 * only through `clock.advance`, so request counts and timestamps are exact.
 */
#include "captured_warnings.h"
#include "engine/latency_reader.h"
#include "engine/proxies_answer.h"
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;

namespace {

// A group of three nodes as the core answers it: the first measured, the second failed (no
// history), the third measured; the group uses the third.
const QByteArray kThreeNodes = R"({"proxies":{
  "proxy":{"type":"URLTest","now":"node-3","all":["node-1","node-2","node-3"],"history":[]},
  "node-1":{"type":"VLESS","history":[{"time":"2027-01-02T02:00:00.123456789Z","delay":180}]},
  "node-2":{"type":"VLESS","history":[]},
  "node-3":{"type":"VLESS","history":[{"time":"x","delay":90},{"time":"y","delay":45}]},
  "direct":{"type":"Direct","history":[]}}})";

// Builds the expected map by tag. A tag with nullopt still gets its key, because a server that is
// known but gave no result differs from one the answer does not list.
std::map<QString, std::optional<qint64>> delays(
    std::initializer_list<std::pair<const char*, std::optional<qint64>>> list)
{
    std::map<QString, std::optional<qint64>> out;
    for (const auto& [tag, delay] : list)
        out[QString::fromLatin1(tag)] = delay;
    return out;
}

} // namespace

// Each body is parsed for the group tag "proxy" and the whole optional is compared, so a refused
// body and a valid but empty reading cannot be mistaken for each other.
TEST(ProxiesAnswer, ReadsTheGroupOrRefusesWhatIsNoAnswer)
{
    const struct {
        const char* name;
        QByteArray body;
        // nullopt means the body is refused as a whole; `ProxiesReading {}` means it was accepted
        // but holds no measured group.
        std::optional<ProxiesReading> expected;
    } cases[] = {
        { "three nodes, the newest entry of each history", kThreeNodes,
            ProxiesReading { delays({ { "node-1", 180 }, { "node-2", std::nullopt }, { "node-3", 45 } }),
                QStringLiteral("node-3") } },
        { "a delay of 0, a fraction, a text, a member missing: no answer; now names no member",
            R"({"proxies":{"proxy":{"now":"elsewhere","all":["node-1","node-2","node-3","node-4",7]},
                "node-1":{"history":[{"delay":0}]},"node-2":{"history":[{"delay":12.5}]},
                "node-3":{"history":[{"delay":"40"}]}}})",
            ProxiesReading { delays({ { "node-1", std::nullopt }, { "node-2", std::nullopt },
                                 { "node-3", std::nullopt }, { "node-4", std::nullopt } }),
                QString() } },
        { "a single node is the proxy itself: nothing measured",
            R"({"proxies":{"proxy":{"type":"VLESS","history":[]}}})", ProxiesReading {} },
        { "not JSON", "<html>", std::nullopt },
        { "cut short", kThreeNodes.left(60), std::nullopt },
        { "no proxies object", R"({"proxies":[]})", std::nullopt },
        { "an array", "[]", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseProxiesAnswer(c.body, "proxy"), c.expected) << c.name;
}

namespace {

// Answers the reader from a script, after a configurable time; counts the requests. A test
// that measured something makes later readings answer `measured`, as the core keeps its results.
class ScriptedLatency final : public LatencySource {
public:
    explicit ScriptedLatency(Clock& clock)
        : m_clock(clock)
    {
    }

    // By default node-1 has 180, node-2 has nothing and node-3 has 45, so a plain reading already
    // leaves one server without a result and makes the reader ask for a test.
    std::optional<ProxiesReading> answer = parseProxiesAnswer(kThreeNodes, "proxy");
    // At 0 the reading never suspends, so its result is there as soon as the call that triggered
    // it returns, without advancing the clock.
    std::chrono::milliseconds takes { 0 };
    int requests = 0; // readings
    // NothingNew does not lead to a second reading, so tests that only count `requests` see
    // exactly one per period even though node-2 lacks a result.
    LatencyTest testAnswer = LatencyTest::NothingNew;
    std::chrono::milliseconds testTakes { 0 };
    // Becomes `answer` when a test ends as Measured or StillTesting. A test that scripts one of
    // these outcomes must fill it, or the reading after it comes back as a failure.
    std::optional<ProxiesReading> measured;
    QStringList calls; // "read" and "test", in the order asked
    // Counts readings and tests together, so a reading that overlaps a test would lift
    // `mostInFlight` to 2 just as two readings would.
    int inFlight = 0;
    int mostInFlight = 0;

    QCoro::Task<std::optional<ProxiesReading>> readLatency() override
    {
        ++requests;
        calls << QStringLiteral("read");
        // The answer is fixed before the wait: a test that changes `answer` while this reading is
        // under way affects only later readings.
        const std::optional<ProxiesReading> now = answer;
        // Lives in the coroutine's frame, so the request counts as in flight through the sleep
        // until the coroutine ends.
        const Busy busy(*this);
        if (takes.count() > 0)
            co_await m_clock.sleep(takes);
        co_return now;
    }

    QCoro::Task<LatencyTest> testLatency() override
    {
        calls << QStringLiteral("test");
        const LatencyTest outcome = testAnswer;
        const Busy busy(*this);
        if (testTakes.count() > 0)
            co_await m_clock.sleep(testTakes);
        // Both outcomes bring new figures, since a test that is still running at its limit may
        // already have results for some servers. The switch comes after the sleep, so the figures
        // appear only once the test has ended.
        if (outcome == LatencyTest::Measured || outcome == LatencyTest::StillTesting)
            answer = measured;
        co_return outcome;
    }

private:
    struct Busy {
        explicit Busy(ScriptedLatency& s)
            : source(s)
        {
            // The increment happens inside the comparison, so the peak includes the request that
            // is just starting: from 0 in flight, the first one gives a peak of 1.
            source.mostInFlight = std::max(source.mostInFlight, ++source.inFlight);
        }
        ~Busy() { --source.inFlight; }
        ScriptedLatency& source;
    };
    Clock& m_clock;
};

// All three nodes measured, the group on the first.
const QByteArray kAllMeasured = R"({"proxies":{
  "proxy":{"type":"URLTest","now":"node-1","all":["node-1","node-2","node-3"],"history":[]},
  "node-1":{"history":[{"delay":30}]},"node-2":{"history":[{"delay":310}]},
  "node-3":{"history":[{"delay":95}]}}})";

// The reader holds on to the clock, the source and the values, so it is declared after them and
// destroyed before them.
class LatencyReaderTest : public ::testing::Test {
protected:
    ManualClock clock;
    ConnectionValues values;
    ScriptedLatency source { clock };
    QStringList links { QStringLiteral("vless://a"), QStringLiteral("vless://b"),
        QStringLiteral("vless://c") };
    LatencyReader reader { clock, source, values, [this] { return links; } };
};

} // namespace

// Walks through the two conditions for polling one at a time: started but unwatched, watched,
// hidden again, and stopped while watched. Zero active timers shows that an idle reader does not
// even wake up.
TEST_F(LatencyReaderTest, ReadsOnlyWhileACoreRunsAndTheScreenShowsThem)
{
    reader.start();
    clock.advance(5min);
    EXPECT_EQ(source.requests, 0) << "nobody looks: no request, no timer";
    EXPECT_EQ(clock.activeTimers(), 0);

    values.latencyWanted.set(true);
    EXPECT_EQ(source.requests, 1) << "the first reading comes as soon as someone looks";
    clock.advance(9s);
    EXPECT_EQ(source.requests, 1);
    clock.advance(1s);
    EXPECT_EQ(source.requests, 2) << "then once per 10 s";

    // Closing and opening the picker quickly does not read more often.
    values.latencyWanted.set(false);
    // The reading made a moment ago still counts: reopening keeps the 10 s spacing, and the next
    // request comes only after the following advance.
    values.latencyWanted.set(true);
    EXPECT_EQ(source.requests, 2);
    clock.advance(10s);
    EXPECT_EQ(source.requests, 3);

    values.latencyWanted.set(false);
    clock.advance(5min);
    EXPECT_EQ(source.requests, 3);
    EXPECT_EQ(clock.activeTimers(), 0);

    values.latencyWanted.set(true);
    reader.stop();
    // Taken after the stop, because opening the picker after five quiet minutes may itself have
    // caused a reading.
    const int before = source.requests;
    clock.advance(5min);
    EXPECT_EQ(source.requests, before) << "no core, nothing to ask";
}

TEST_F(LatencyReaderTest, PublishesByLinkWithTheServerInUse)
{
    reader.start();
    // Moves the clock off its starting point, so the timestamps below prove the time of the
    // reading and not the time of the start.
    clock.advance(3s);
    values.latencyWanted.set(true);
    const Latencies& got = values.latency.value();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->live);
    EXPECT_EQ(got->inUseLink, QStringLiteral("vless://c"));
    ASSERT_EQ(got->byLink.size(), 3u);
    EXPECT_EQ(got->byLink.at(QStringLiteral("vless://a")), (ServerLatency { 180, clock.now() }));
    // A server that did not answer still has an entry with the time it was read, only without a
    // delay.
    EXPECT_EQ(got->byLink.at(QStringLiteral("vless://b")), (ServerLatency { std::nullopt, clock.now() }));
    EXPECT_EQ(got->byLink.at(QStringLiteral("vless://c")).delayMs, 45);

    // The core stops: the readings stay, marked old.
    const Instant readAt = clock.now();
    reader.stop();
    ASSERT_TRUE(values.latency.value());
    EXPECT_FALSE(values.latency.value()->live);
    EXPECT_EQ(
        values.latency.value()->byLink.at(QStringLiteral("vless://a")), (ServerLatency { 180, readAt }));
}

// Goes through one reader's life: a good reading, a failing spell, a slow answer, and an answer
// that comes after the stop.
TEST_F(LatencyReaderTest, SlowFailingAndMalformedAnswersKeepTheLastReading)
{
    reader.start();
    values.latencyWanted.set(true);
    const Latencies first = values.latency.value();
    ASSERT_TRUE(first);

    // A failing or malformed answer (the source gives nothing for both) keeps what there was,
    // with one warning for the whole failing spell.
    source.answer.reset();
    // Captures only from here on. Three readings fail, at 10, 20 and 30 s, which with the first
    // good one makes four requests and should give a single warning.
    CapturedWarnings warnings;
    clock.advance(30s);
    EXPECT_EQ(source.requests, 4);
    EXPECT_EQ(values.latency.value(), first);
    EXPECT_EQ(warnings.lines().size(), 1) << warnings.lines().join("\n").toStdString();

    // A slow answer: no second request while one is waiting.
    source.answer = parseProxiesAnswer(kThreeNodes, "proxy");
    // Longer than two periods. The fifth request starts at the end of the next 10 s, is still
    // waiting 20 s later, and answers after 5 s more.
    source.takes = 25s;
    clock.advance(10s);
    clock.advance(20s);
    EXPECT_EQ(source.requests, 5) << "one request waiting at a time";
    clock.advance(5s);
    // The figures are the same as in the first reading, but their timestamps are newer, so the
    // published value differs.
    EXPECT_NE(values.latency.value(), first);

    // An answer of a core that has stopped meanwhile is dropped.
    clock.advance(10s);
    const int asked = source.requests;
    reader.stop();
    const Latencies afterStop = values.latency.value();
    // Longer than the 25 s a reading takes, so an answer still on its way at the stop does arrive
    // within this time and has to be ignored.
    clock.advance(30s);
    EXPECT_EQ(source.requests, asked);
    EXPECT_EQ(values.latency.value(), afterStop);
    EXPECT_FALSE(afterStop->live);
}

// One row per test outcome. Measured and StillTesting must be followed by a second reading;
// NothingNew and Failed must not, and only Failed warns.
TEST_F(LatencyReaderTest, AServerWithoutAResultMakesTheCoreTestNowAndTheFiguresAreReadAgain)
{
    const QStringList readTestRead { "read", "test", "read" };
    const QStringList readTest { "read", "test" };
    const struct {
        const char* name;
        LatencyTest outcome;
        std::chrono::milliseconds takes;
        QStringList calls;
        std::optional<qint64> secondDelay; // what the picker has for the second server after
        int warnings;
    } cases[] = {
        { "measured", LatencyTest::Measured, 800ms, readTestRead, 310, 0 },
        { "still testing at the limit", LatencyTest::StillTesting, 3s, readTestRead, 310, 0 },
        { "nothing new", LatencyTest::NothingNew, 0ms, readTest, std::nullopt, 0 },
        { "refused or malformed", LatencyTest::Failed, 0ms, readTest, std::nullopt, 1 },
    };
    for (const auto& c : cases) {
        // These locals hide the fixture's members of the same names, so each case starts with a
        // fresh reader, its own clock and no earlier warnings. Only `links` is shared, and it does
        // not change.
        ManualClock clock;
        ConnectionValues values;
        ScriptedLatency source { clock };
        source.testAnswer = c.outcome;
        source.testTakes = c.takes;
        source.measured = parseProxiesAnswer(kAllMeasured, "proxy");
        LatencyReader reader { clock, source, values, [this] { return links; } };
        CapturedWarnings warnings;
        reader.start();
        values.latencyWanted.set(true);
        // Lets the test run to its end. With a duration of 0 the whole round has already finished
        // inside `set(true)`.
        clock.advance(c.takes);
        EXPECT_EQ(source.calls, c.calls) << c.name;
        ASSERT_TRUE(values.latency.value()) << c.name;
        EXPECT_EQ(values.latency.value()->byLink.at(QStringLiteral("vless://b")).delayMs, c.secondDelay)
            << c.name << ": the picker's figure within seconds of opening it";
        // Tells which reading was published last: the one after the test has the group on node-1,
        // link a; the one before it has node-3, link c.
        EXPECT_EQ(values.latency.value()->inUseLink,
            c.secondDelay ? QStringLiteral("vless://a") : QStringLiteral("vless://c"))
            << c.name;
        EXPECT_EQ(source.mostInFlight, 1) << c.name << ": one request at a time";

        // Still a server without a result (a dead one): asked again, but at most once per 10 s;
        // a failing spell warns once.
        source.answer = source.measured = parseProxiesAnswer(kThreeNodes, "proxy");
        source.calls.clear();
        // Together with the advance above this is 9.5 s since the first reading, whatever the
        // case's duration, so the next round is not due yet.
        clock.advance(9500ms - c.takes);
        EXPECT_EQ(source.calls, QStringList()) << c.name;
        // Reaches 20 s plus the test's duration, so the rounds begun at 10 s and 20 s both finish.
        // With 3 s tests they run from 10 to 13 s and from 20 to 23 s: the period counts from a
        // round's start, not its end.
        clock.advance(10500ms + c.takes);
        EXPECT_EQ(source.calls, c.calls + c.calls) << c.name << ": " << source.calls.join(' ').toStdString();
        EXPECT_EQ(warnings.lines().size(), c.warnings) << c.name << warnings.lines().join("\n").toStdString();
    }
}

// Covers three reasons not to ask for a test: no server lacks a result, the picker has closed
// meanwhile, or the reading names no servers at all.
TEST_F(LatencyReaderTest, NoTestIsAskedForWhenEveryServerHasAResultOrNobodyLooksAnyMore)
{
    source.testAnswer = LatencyTest::Measured;
    source.answer = parseProxiesAnswer(kAllMeasured, "proxy");
    reader.start();
    values.latencyWanted.set(true);
    clock.advance(30s);
    // Readings at 0, 10, 20 and 30 s.
    EXPECT_EQ(source.calls, QStringList({ "read", "read", "read", "read" }));

    // The picker closes while the reading is on its way: nobody looks at the figures any more.
    source.answer = parseProxiesAnswer(kThreeNodes, "proxy");
    source.takes = 1s;
    source.calls.clear();
    // The reading starts at the end of this advance and needs 1 s more, so the picker closes while
    // it is under way. It will report node-2 without a result, yet no test may follow.
    clock.advance(10s);
    values.latencyWanted.set(false);
    clock.advance(1min);
    EXPECT_EQ(source.calls, QStringList({ "read" }));

    // A single node is the proxy itself: the reading is empty, there is no group to test.
    source.answer = ProxiesReading {};
    source.takes = 0ms;
    source.calls.clear();
    values.latencyWanted.set(true);
    clock.advance(30s);
    EXPECT_FALSE(source.calls.contains(QStringLiteral("test"))) << source.calls.join(' ').toStdString();
}

TEST_F(LatencyReaderTest, ASlowTestHoldsTheNextReadingBackAndOneOfAStoppedCoreIsDropped)
{
    source.testAnswer = LatencyTest::Measured;
    // Spans two polling periods, so readings due at 10 s and 20 s would show up in `calls` if the
    // waiting test did not hold them back.
    source.testTakes = 25s;
    source.measured = parseProxiesAnswer(kAllMeasured, "proxy");
    reader.start();
    values.latencyWanted.set(true);
    clock.advance(20s);
    EXPECT_EQ(source.calls, QStringList({ "read", "test" })) << "nothing more while the test waits";
    clock.advance(5s);
    EXPECT_EQ(source.calls, QStringList({ "read", "test", "read" }));
    EXPECT_EQ(values.latency.value()->byLink.at(QStringLiteral("vless://b")).delayMs, 310);
    EXPECT_EQ(source.mostInFlight, 1);

    // The core stops while a test waits: what comes after it is not asked for, not shown.
    source.answer = parseProxiesAnswer(kThreeNodes, "proxy");
    source.calls.clear();
    clock.advance(10s);
    ASSERT_EQ(source.calls, QStringList({ "read", "test" }));
    reader.stop();
    const Latencies afterStop = values.latency.value();
    // The scripted test ends within this minute and even reports new figures, but the stopped
    // reader must not follow it with a reading.
    clock.advance(1min);
    EXPECT_EQ(source.calls, QStringList({ "read", "test" }));
    EXPECT_EQ(values.latency.value(), afterStop);
    EXPECT_FALSE(afterStop->live);
}
