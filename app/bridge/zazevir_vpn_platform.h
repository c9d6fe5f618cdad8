#pragma once

#include "bridge/singbox_runtime_options.h"
#include "bridge/vpn_connection_state.h"
#include "bridge/vpn_runtime_stats.h"
#include "core/event_stream.h"

#include <QCoroTask>

#include <optional>

// The operations of the native core plug-in. One instance per process (made by the
// composition root) is shared by every bridge client. Failures of the native side arrive
// as PlatformError or NotImplementedError, unconverted.
class ZazevirVpnPlatform {
public:
    virtual ~ZazevirVpnPlatform() = default;

    virtual QCoro::Task<> initialize(SingboxRuntimeOptions options) = 0;
    virtual QCoro::Task<> syncRuntimeState() = 0;
    // The core's version text, or nothing.
    virtual QCoro::Task<std::optional<QString>> getSingboxVersion() = 0;
    virtual QCoro::Task<VpnConnectionState> getState() = 0;

    // State changes, each listener hearing a state only when it differs from its last one.
    virtual EventStream<VpnConnectionState>& stateStream() = 0;
    // Statistics; an event that cannot be read arrives as an error event.
    virtual EventStream<VpnRuntimeStats>& statsStream() = 0;
};

// A reply of a kind the caller cannot use (a number where a text was due).
class BridgeReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
