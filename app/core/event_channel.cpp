/*
 * Connects application listeners to the native handler registered under a channel's name. listen()
 * puts the two callbacks in a shared EventListen, owned by the returned subscription, and gives
 * the handler a sink with a weak reference to it. Events pass through the sink straight to the
 * callbacks, on the sender's call stack.
 */
#include "core/event_channel.h"

#include "core/channel_registry.h"

namespace detail {
struct EventListen {
    EventHandler<ChannelValue> onEvent;
    ErrorHandler onError;
};
} // namespace detail

namespace {

class ChannelListen final : public Subscription {
public:
    ChannelListen(std::shared_ptr<detail::EventListen> listen, std::function<void()> onCancel)
        : m_listen(std::move(listen))
        , m_onCancel(std::move(onCancel))
    {
    }
    ~ChannelListen() override
    {
        m_listen.reset(); // the sink goes quiet before the native side hears of the cancel
        if (m_onCancel)
            m_onCancel();
    }

private:
    std::shared_ptr<detail::EventListen> m_listen;
    std::function<void()> m_onCancel;
};

} // namespace

void EventSink::success(const ChannelValue& event) const
{
    // Held for the whole delivery: a listener may stop listening from inside it.
    if (const auto listen = m_listen.lock())
        listen->onEvent(event);
}

void EventSink::error(QString code, std::optional<QString> message, ChannelValue details) const
{
    // Held during the call, as in success(); without an error callback the error is dropped.
    const auto listen = m_listen.lock();
    if (!listen || !listen->onError)
        return;
    listen->onError(
        std::make_exception_ptr(PlatformError(std::move(code), std::move(message), std::move(details))));
}

EventChannel::EventChannel(ChannelRegistry& registry, QString name)
    : m_registry(&registry)
    , m_name(std::move(name))
{
}

SubscriptionPtr EventChannel::listen(EventHandler<ChannelValue> onEvent, ErrorHandler onError) const
{
    auto listen = std::make_shared<detail::EventListen>(
        detail::EventListen { std::move(onEvent), std::move(onError) });
    const StreamHandler handler = m_registry->streamHandler(m_name);
    // Built before onListen runs: should that throw, the destructor still calls onCancel. Events
    // sent from inside onListen are delivered before the caller has the subscription.
    auto subscription = std::make_unique<ChannelListen>(listen, handler.onCancel);
    if (handler.onListen)
        handler.onListen(EventSink(listen));
    return subscription;
}
