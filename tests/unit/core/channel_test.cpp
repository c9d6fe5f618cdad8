/*
 * Checks the in-process channel layer between callers and native handlers. Method calls go through
 * a registry to a handler coroutine and return as a value, a PlatformError or a
 * NotImplementedError. Event channels give the native side a sink and the listener a subscription,
 * whose end cancels the native stream. BroadcastSource puts several listeners on one upstream
 * listen and decides what happens when the last one leaves.
 */
#include "core/channel_registry.h"
#include "manual_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Copies out the expected failure. ADD_FAILURE only records, so the throw at the end is what stops
// the test once another exception has been reported and there is no E to return.
template <typename E> E failureOf(const TaskProbe<ChannelValue>& probe)
{
    EXPECT_TRUE(probe.done());
    try {
        std::rethrow_exception(probe.error());
    } catch (const E& e) {
        return e;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected failure: " << other.what();
    } catch (...) {
        ADD_FAILURE() << "no failure";
    }
    throw std::logic_error("wrong failure");
}

// A native side that records what it is told and lets the test send events.
struct RecordingStream {
    int listens = 0;
    int cancels = 0;
    // Empty until the first listen, and kept after a cancel so that a test can send late events.
    std::optional<EventSink> sink;

    // Both callbacks hold this, so the object must stay in place while its handler is registered.
    StreamHandler handler()
    {
        return { [this](const EventSink& s) {
                    ++listens;
                    sink = s;
                },
            [this] { ++cancels; } };
    }
};

} // namespace

TEST(ChannelValue, DisplayFormOfEveryKind)
{
    // Text prints without quotes, nested values included, and a whole double keeps its ".0" so
    // that it reads differently from an int.
    const ChannelValue::Map map { { "a", 1 }, { 2, ChannelValue::List { true, nullptr } } };
    const std::pair<ChannelValue, QString> cases[] = {
        { ChannelValue(), "null" },
        { false, "false" },
        { -42, "-42" },
        { std::numeric_limits<qint64>::max(), "9223372036854775807" },
        { 2048.9, "2048.9" },
        { 1.0, "1.0" },
        { std::nan(""), "NaN" },
        { QStringLiteral("привет"), "привет" },
        { map, "{a: 1, 2: [true, null]}" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.toString(), text);
}

// findEntry returns a pointer so that a missing key (nullptr) differs from a key holding null. The
// ASSERT lines guard the dereference after them.
TEST(ChannelValue, EqualityKeepsKindsApartAndMapsFindByKey)
{
    EXPECT_NE(ChannelValue(1), ChannelValue(1.0));
    EXPECT_NE(ChannelValue("1"), ChannelValue(1));
    EXPECT_NE(ChannelValue(), ChannelValue(false));
    EXPECT_EQ(ChannelValue(ChannelValue::List { 1, "x" }), ChannelValue(ChannelValue::List { 1, "x" }));

    const ChannelValue::Map map { { "state", "connected" }, { "empty", nullptr } };
    ASSERT_NE(findEntry(map, "state"), nullptr);
    EXPECT_EQ(*findEntry(map, "state"), ChannelValue("connected"));
    ASSERT_NE(findEntry(map, "empty"), nullptr); // present, holding nothing
    EXPECT_TRUE(findEntry(map, "empty")->isNull());
    EXPECT_EQ(findEntry(map, "missing"), nullptr);
}

TEST(MethodChannel, WithoutAHandlerEveryCallIsNotImplemented)
{
    ChannelRegistry registry;
    TaskProbe<ChannelValue> call(registry.methodChannel("tarn/oem").invokeMethod("manufacturer"));
    const auto error = failureOf<NotImplementedError>(call);
    EXPECT_STREQ(error.what(), "No implementation found for method manufacturer on channel tarn/oem");
}

TEST(MethodChannel, RepliesReachTheCallerAsResultOrFailure)
{
    ChannelRegistry registry;
    std::vector<MethodCall> calls;
    registry.setMethodHandler("m", [&](MethodCall call) -> QCoro::Task<MethodReply> {
        calls.push_back(call);
        if (call.method == "echo")
            co_return MethodReply::success(call.argument);
        if (call.method == "fail")
            co_return MethodReply::error("E_CODE", std::nullopt, ChannelValue::List { 1 });
        co_return MethodReply::notImplemented();
    });
    auto channel = registry.methodChannel("m");

    const ChannelValue argument = ChannelValue::Map { { "k", 1.5 } };
    TaskProbe<ChannelValue> echo(channel.invokeMethod("echo", argument));
    EXPECT_EQ(echo.result(), argument);

    TaskProbe<ChannelValue> fail(channel.invokeMethod("fail"));
    const auto error = failureOf<PlatformError>(fail);
    EXPECT_EQ(error.code(), "E_CODE");
    EXPECT_FALSE(error.message().has_value());
    EXPECT_EQ(error.details(), ChannelValue(ChannelValue::List { 1 }));

    TaskProbe<ChannelValue> unknown(channel.invokeMethod("other"));
    failureOf<NotImplementedError>(unknown);

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "echo");
    EXPECT_TRUE(calls[1].argument.isNull());
}

TEST(MethodChannel, ACallInFlightSurvivesItsChannelObjectAndHandlerReplacement)
{
    ChannelRegistry registry;
    ManualClock clock;
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. clock
    // is used only before the wait, so resuming needs nothing from the handler that has been
    // replaced meanwhile.
    registry.setMethodHandler("m", [&clock](MethodCall) -> QCoro::Task<MethodReply> {
        co_await clock.sleep(std::chrono::seconds(1));
        co_return MethodReply::success(7);
    });
    TaskProbe<ChannelValue> call(registry.methodChannel("m").invokeMethod("x")); // temporary channel
    registry.setMethodHandler("m", {});
    EXPECT_FALSE(call.done());
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(call.result(), ChannelValue(7));
}

TEST(EventChannel, ListenDeliversEventsAndErrorsUntilCancelled)
{
    ChannelRegistry registry;
    RecordingStream native;
    registry.setStreamHandler("s", native.handler());

    std::vector<ChannelValue> events;
    QStringList errors;
    auto subscription = registry.eventChannel("s").listen([&](const ChannelValue& e) { events.push_back(e); },
        [&](std::exception_ptr e) {
            // An exception_ptr has to be rethrown to be inspected. Only PlatformError is caught,
            // so another type would leave the callback.
            try {
                std::rethrow_exception(e);
            } catch (const PlatformError& error) {
                errors.push_back(error.code());
            }
        });
    // ASSERT, because sink is dereferenced next and would be empty without a listen.
    ASSERT_EQ(native.listens, 1);
    native.sink->success("one");
    native.sink->error("BAD");
    native.sink->success(2);
    EXPECT_EQ(events, (std::vector<ChannelValue> { "one", 2 }));
    EXPECT_EQ(errors, QStringList { "BAD" });

    subscription.reset();
    EXPECT_EQ(native.cancels, 1);
    // native.sink is a copy taken at listen time, yet it turns inactive too, so the copy must
    // share its state with the subscription.
    EXPECT_FALSE(native.sink->active());
    native.sink->success("late"); // goes nowhere
    EXPECT_EQ(events.size(), 2u);
}

TEST(EventChannel, WithoutAStreamHandlerNothingArrives)
{
    ChannelRegistry registry;
    int events = 0;
    auto subscription = registry.eventChannel("s").listen([&](const ChannelValue&) { ++events; }, {});
    subscription.reset();
    EXPECT_EQ(events, 0);
}

TEST(BroadcastSource, ListenersShareOneUpstreamWhichDetachesOnlyWhenAsked)
{
    for (const auto whenIdle :
        { BroadcastSource<int>::WhenIdle::Detach, BroadcastSource<int>::WhenIdle::StayAttached }) {
        ChannelRegistry registry;
        RecordingStream native;
        registry.setStreamHandler("s", native.handler());
        auto channel = registry.eventChannel("s");
        // The function runs at each attach, twice in the Detach pass, so it holds its own copy of
        // channel. up is copied too, as events arrive after the function has returned.
        BroadcastSource<int> source(
            [channel](BroadcastSource<int>::Upstream up) {
                return channel.listen([up](const ChannelValue& v) { up.event(int(v.toInt())); }, up.error);
            },
            whenIdle);

        std::vector<int> first, second;
        auto a = source.listen([&](int v) { first.push_back(v); });
        auto b = source.listen([&](int v) { second.push_back(v); });
        EXPECT_EQ(native.listens, 1);
        // 1 reaches both listeners; a leaves, so 2 reaches second alone while the upstream stays
        // open for b.
        native.sink->success(1);
        a.reset();
        native.sink->success(2);
        b.reset();
        EXPECT_EQ(first, std::vector<int> { 1 });
        EXPECT_EQ(second, (std::vector<int> { 1, 2 }));

        // With nobody left, Detach cancels once and c causes a second listen; StayAttached keeps
        // the first listen, so c joins it: 0 cancels, 1 listen.
        const bool detaches = whenIdle == BroadcastSource<int>::WhenIdle::Detach;
        EXPECT_EQ(native.cancels, detaches ? 1 : 0);
        auto c = source.listen([](int) {});
        EXPECT_EQ(native.listens, detaches ? 2 : 1);
    }
}

TEST(BroadcastSource, ListenersMayLeaveDuringDeliveryAndOutliveTheSource)
{
    // Holds the newest upstream, as the connect function overwrites it on each attach; the test
    // sends events through it without a channel.
    std::optional<BroadcastSource<int>::Upstream> upstream;
    auto source = std::make_unique<BroadcastSource<int>>(
        [&](BroadcastSource<int>::Upstream up) {
            upstream = up;
            return std::make_unique<Subscription>();
        },
        BroadcastSource<int>::WhenIdle::Detach);

    SubscriptionPtr self, other;
    int selfEvents = 0, otherEvents = 0;
    self = source->listen([&](int) {
        ++selfEvents;
        // The subscription goes while its own callback runs, and other is then still reached
        // through the callback's captures, so the source must keep the callback alive until it
        // returns.
        self.reset();
        other.reset(); // removed before its turn: it must not hear this event
    });
    other = source->listen([&](int) { ++otherEvents; });
    upstream->event(1);
    upstream->event(2);
    EXPECT_EQ(selfEvents, 1);
    EXPECT_EQ(otherEvents, 0);
    EXPECT_FALSE(source->attached());

    // Attaches again, so upstream belongs to a source that still has a listener when it is
    // destroyed. The event and the reset that follow must then do nothing.
    auto late = source->listen([](int) {});
    source.reset();
    upstream->event(3); // the source is gone: nothing to deliver to
    late.reset();
}
