/*
 * Turns the replies and events of three channels into typed values. Calls go out over one method
 * channel, and replies that carry a value are checked for their kind before conversion. State
 * events pass through one shared source of maps and then through a filter kept per listener;
 * statistics events are converted inside their own source. Both sources are built on first request
 * and reused, so later callers get the same object.
 */
#include "bridge/method_channel_zazevir_vpn.h"

#include "bridge/bridge_channels.h"

namespace {

// Brings both event forms to one: a map passes as it is, and a bare "connected" becomes {state:
// connected}, so the filter needs a single lookup.
ChannelValue::Map asStateMap(const ChannelValue& event)
{
    if (event.isMap())
        return event.toMap();
    return { { "state", event } };
}

} // namespace

// Per listener, a state is passed on only when it differs from the one passed to that
// listener before.
class MethodChannelZazevirVpn::DistinctStateStream final : public EventStream<VpnConnectionState> {
public:
    explicit DistinctStateStream(BroadcastSource<ChannelValue::Map>& source)
        : m_source(source)
    {
    }

    SubscriptionPtr listen(EventHandler<VpnConnectionState> onEvent, ErrorHandler onError) override
    {
        // Made anew by each listen call, so listeners share no history. It starts empty, so the
        // first state is passed on even when it is disconnected. It is held by pointer because the
        // lambda is not mutable and copies of it must see the same last state.
        auto last = std::make_shared<std::optional<VpnConnectionState>>();
        return m_source.listen(
            [last, onEvent = std::move(onEvent)](const ChannelValue::Map& event) {
                // A map without "state" gives a null value, which converts to disconnected. States
                // are compared after conversion, so two different unknown texts in a row reach the
                // listener once.
                const ChannelValue* wire = findEntry(event, "state");
                const VpnConnectionState state = vpnConnectionStateFromWire(wire ? *wire : ChannelValue());
                if (*last == state)
                    return;
                *last = state;
                onEvent(state);
            },
            std::move(onError));
    }

private:
    // Borrowed from the enclosing object, whose member order destroys this stream before its
    // source.
    BroadcastSource<ChannelValue::Map>& m_source;
};

MethodChannelZazevirVpn::MethodChannelZazevirVpn(ChannelRegistry& channels, const Clock& clock)
    : m_clock(clock)
    , m_methods(channels.methodChannel(bridge::kMethodChannel))
    , m_stateChannel(channels.eventChannel(bridge::kStateChannel))
    , m_statsChannel(channels.eventChannel(bridge::kStatsChannel))
{
}

// Defined here because destroying the unique_ptr needs the complete DistinctStateStream, which the
// header only declares.
MethodChannelZazevirVpn::~MethodChannelZazevirVpn() = default;

QCoro::Task<> MethodChannelZazevirVpn::initialize(SingboxRuntimeOptions options)
{
    co_await m_methods.invokeMethod(bridge::method::kInitialize, options.toMap());
}

QCoro::Task<> MethodChannelZazevirVpn::syncRuntimeState()
{
    co_await m_methods.invokeMethod(bridge::method::kSyncRuntimeState);
}

QCoro::Task<std::optional<QString>> MethodChannelZazevirVpn::getSingboxVersion()
{
    const ChannelValue reply = co_await m_methods.invokeMethod(bridge::method::kGetSingboxVersion);
    // Null means the version is unknown and is no error; a reply of another kind, such as a
    // number, throws.
    if (reply.isNull())
        co_return std::nullopt;
    if (!reply.isText())
        throw BridgeReplyError("getSingboxVersion answered with something other than a text");
    co_return reply.toText();
}

QCoro::Task<VpnConnectionState> MethodChannelZazevirVpn::getState()
{
    const ChannelValue reply = co_await m_methods.invokeMethod(bridge::method::kGetState);
    // Null is let through and converts to disconnected, as does an unknown text.
    if (!reply.isNull() && !reply.isText())
        throw BridgeReplyError("getState answered with something other than a text");
    co_return vpnConnectionStateFromWire(reply);
}

BroadcastSource<ChannelValue::Map>& MethodChannelZazevirVpn::stateSource()
{
    if (!m_stateSource) {
        m_stateSource = std::make_unique<BroadcastSource<ChannelValue::Map>>(
            [channel = m_stateChannel](BroadcastSource<ChannelValue::Map>::Upstream up) {
                return channel.listen(
                    [event = up.event](const ChannelValue& e) { event(asStateMap(e)); }, up.error);
            },
            BroadcastSource<ChannelValue::Map>::WhenIdle::StayAttached);
    }
    return *m_stateSource;
}

EventStream<VpnConnectionState>& MethodChannelZazevirVpn::stateStream()
{
    // Asking for the stream creates the source under it too.
    if (!m_stateStream)
        m_stateStream = std::make_unique<DistinctStateStream>(stateSource());
    return *m_stateStream;
}

EventStream<VpnRuntimeStats>& MethodChannelZazevirVpn::statsStream()
{
    if (!m_statsStream) {
        // The closure holds the clock's address and a copy of the channel, not this object, so the
        // clock must outlive the source.
        const Clock* clock = &m_clock;
        m_statsStream = std::make_unique<BroadcastSource<VpnRuntimeStats>>(
            [channel = m_statsChannel, clock](BroadcastSource<VpnRuntimeStats>::Upstream up) {
                auto convert = [up, clock](const ChannelValue& event) {
                    VpnRuntimeStats stats;
                    // Only the conversion is inside the try, so an exception thrown out of
                    // up.event is not mistaken for an unreadable event.
                    try {
                        // An event that is not a map counts as all zeros and carries the epoch as
                        // its update time, not now.
                        stats = event.isMap() ? VpnRuntimeStats::fromMap(event.toMap(), clock->now())
                                              : VpnRuntimeStats::empty();
                    } catch (const StatsConversionError&) {
                        up.error(std::current_exception());
                        return;
                    }
                    up.event(stats);
                };
                return channel.listen(convert, up.error);
            },
            BroadcastSource<VpnRuntimeStats>::WhenIdle::Detach);
    }
    return *m_statsStream;
}
