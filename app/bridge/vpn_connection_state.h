#pragma once

#include "core/channel_value.h"

#include <QString>

// The tunnel's state as the native core plug-in reports it.
enum class VpnConnectionState { disconnected, preparing, connecting, connected, disconnecting, error };

// Exact, case-sensitive match of the six wire texts; anything else (nothing, another kind,
// "Connected") is disconnected.
VpnConnectionState vpnConnectionStateFromWire(const ChannelValue& wire);

// "VpnConnectionState.connected" and so on.
QString toString(VpnConnectionState state);
