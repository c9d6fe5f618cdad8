#pragma once

#include "core/channel_errors.h"
#include "core/channel_value.h"
#include "core/event_stream.h"

#include <functional>
#include <memory>

class ChannelRegistry;

namespace detail {
struct EventListen;
}

// What the native side of an event channel sends into while the application listens.
// Sending after the listen has stopped does nothing.
class EventSink {
public:
    explicit EventSink(std::weak_ptr<detail::EventListen> listen)
        : m_listen(std::move(listen))
    {
    }

    void success(const ChannelValue& event) const;
    void error(QString code, std::optional<QString> message = {}, ChannelValue details = {}) const;
    bool active() const { return !m_listen.expired(); }

private:
    std::weak_ptr<detail::EventListen> m_listen;
};

// The native side of an event channel: told when the application starts listening (with the
// sink to send into) and when it stops.
struct StreamHandler {
    std::function<void(const EventSink&)> onListen;
    std::function<void()> onCancel;
};

// The application's side of a named event channel. Every listen is one listen on the native
// side; sharing one among several parties is the caller's business (BroadcastSource).
// Without a stream handler a listen simply never receives anything.
class EventChannel {
public:
    EventChannel(ChannelRegistry& registry, QString name);

    const QString& name() const { return m_name; }

    // Error events arrive at onError as a PlatformError. Destroying the subscription tells
    // the native side to stop.
    SubscriptionPtr listen(EventHandler<ChannelValue> onEvent, ErrorHandler onError) const;

private:
    ChannelRegistry* m_registry;
    QString m_name;
};
