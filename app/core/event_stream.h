#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A running listen on a stream of events; destroying it stops the listen.
class Subscription {
public:
    virtual ~Subscription() = default;
};
using SubscriptionPtr = std::unique_ptr<Subscription>;

template <typename T> using EventHandler = std::function<void(const T&)>;
using ErrorHandler = std::function<void(std::exception_ptr)>;

// A source of events and error events that any number of parties may listen to.
template <typename T> class EventStream {
public:
    virtual ~EventStream() = default;
    virtual SubscriptionPtr listen(EventHandler<T> onEvent, ErrorHandler onError = {}) = 0;
};

// Shares one upstream listen among all of its listeners. The upstream is attached when the
// first listener comes; when the last one goes it is either detached (and attached afresh for
// the next listener) or kept for good. Safe against listeners that come or go while an event
// is being delivered, and against the source going away before its subscriptions.
template <typename T> class BroadcastSource final : public EventStream<T> {
public:
    struct Upstream {
        EventHandler<T> event;
        ErrorHandler error;
    };
    using Attach = std::function<SubscriptionPtr(Upstream)>;
    enum class WhenIdle { Detach, StayAttached };

    BroadcastSource(Attach attach, WhenIdle whenIdle)
        : m_hub(std::make_shared<Hub>())
    {
        m_hub->attach = std::move(attach);
        m_hub->whenIdle = whenIdle;
    }

    SubscriptionPtr listen(EventHandler<T> onEvent, ErrorHandler onError = {}) override
    {
        const int id = ++m_hub->lastId;
        m_hub->listeners.push_back({ id, std::move(onEvent), std::move(onError) });
        if (!m_hub->upstream)
            m_hub->upstream = m_hub->attach(upstreamOf(m_hub));
        return std::make_unique<Listen>(m_hub, id);
    }

    bool attached() const { return bool(m_hub->upstream); }

private:
    struct Listener {
        int id;
        EventHandler<T> onEvent;
        ErrorHandler onError;
    };
    struct Hub {
        Attach attach;
        WhenIdle whenIdle = WhenIdle::Detach;
        std::vector<Listener> listeners;
        SubscriptionPtr upstream;
        int lastId = 0;

        bool has(int id) const
        {
            return std::any_of(
                listeners.begin(), listeners.end(), [id](const auto& l) { return l.id == id; });
        }
        template <typename Deliver> void each(Deliver deliver)
        {
            const auto snapshot = listeners;
            for (const auto& listener : snapshot) {
                if (has(listener.id))
                    deliver(listener);
            }
        }
    };

    class Listen final : public Subscription {
    public:
        Listen(const std::shared_ptr<Hub>& hub, int id)
            : m_hub(hub)
            , m_id(id)
        {
        }
        ~Listen() override
        {
            const auto hub = m_hub.lock();
            if (!hub)
                return;
            std::erase_if(hub->listeners, [this](const auto& l) { return l.id == m_id; });
            if (hub->listeners.empty() && hub->whenIdle == WhenIdle::Detach) {
                auto upstream = std::move(hub->upstream); // detached on leaving this scope
            }
        }

    private:
        std::weak_ptr<Hub> m_hub;
        int m_id;
    };

    static Upstream upstreamOf(const std::shared_ptr<Hub>& hub)
    {
        std::weak_ptr<Hub> weak = hub;
        return Upstream { [weak](const T& event) {
                             if (const auto hub = weak.lock())
                                 hub->each([&](const Listener& l) { l.onEvent(event); });
                         },
            [weak](std::exception_ptr error) {
                if (const auto hub = weak.lock()) {
                    hub->each([&](const Listener& l) {
                        if (l.onError)
                            l.onError(error);
                    });
                }
            } };
    }

    std::shared_ptr<Hub> m_hub;
};
