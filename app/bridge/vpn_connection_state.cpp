/*
 * One table of states and names serves both directions, from wire text to state and from state to
 * display text.
 */
#include "bridge/vpn_connection_state.h"

#include <array>
#include <utility>

namespace {

// A new state needs a row here and a larger array size; without the row its wire text reads as
// disconnected and toString gives an empty string.
constexpr std::array<std::pair<VpnConnectionState, const char16_t*>, 6> kNames { {
    { VpnConnectionState::disconnected, u"disconnected" },
    { VpnConnectionState::preparing, u"preparing" },
    { VpnConnectionState::connecting, u"connecting" },
    { VpnConnectionState::connected, u"connected" },
    { VpnConnectionState::disconnecting, u"disconnecting" },
    { VpnConnectionState::error, u"error" },
} };

} // namespace

VpnConnectionState vpnConnectionStateFromWire(const ChannelValue& wire)
{
    // toText throws on any other kind, so null and non-text values must leave here.
    if (!wire.isText())
        return VpnConnectionState::disconnected;
    for (const auto& [state, name] : kNames) {
        if (wire.toText() == QStringView(name))
            return state;
    }
    return VpnConnectionState::disconnected;
}

QString toString(VpnConnectionState state)
{
    for (const auto& [member, name] : kNames) {
        if (member == state)
            return QStringLiteral("VpnConnectionState.") + QString::fromUtf16(name);
    }
    return {};
}
