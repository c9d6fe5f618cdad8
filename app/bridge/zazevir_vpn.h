#pragma once

#include "bridge/core_semver.h"
#include "bridge/zazevir_vpn_platform.h"

// Bringing the native core plug-in up.
class ZazevirVpnLifecycleApi {
public:
    virtual ~ZazevirVpnLifecycleApi() = default;
    virtual QCoro::Task<> initialize(SingboxRuntimeOptions options = {}) = 0;
};

// Asking the running plug-in about the tunnel.
class ZazevirVpnRuntimeApi {
public:
    virtual ~ZazevirVpnRuntimeApi() = default;
    virtual QCoro::Task<VpnConnectionState> getState() = 0;
    virtual QCoro::Task<> syncRuntimeState() = 0;
};

// The client of the native core plug-in. Platform errors of its calls reach the caller as
// ZazevirVpnException; anything else (not implemented, an unusable reply) passes unchanged.
// Every client shares the platform's event sources.
class ZazevirVpn final : public ZazevirVpnLifecycleApi, public ZazevirVpnRuntimeApi {
public:
    explicit ZazevirVpn(ZazevirVpnPlatform& platform)
        : m_platform(platform)
    {
    }

    // initialize, syncRuntimeState, then the core's version, whose platform errors are
    // tolerated. The first failure of the first two steps ends the sequence.
    QCoro::Task<> initialize(SingboxRuntimeOptions options = {}) override;
    QCoro::Task<VpnConnectionState> getState() override;
    QCoro::Task<> syncRuntimeState() override;

    EventStream<VpnConnectionState>& stateStream() { return m_platform.stateStream(); }
    EventStream<VpnRuntimeStats>& statsStream() { return m_platform.statsStream(); }

    // Known once initialize has completed.
    const CoreCapabilityMatrix& capabilities() const { return m_capabilities; }

private:
    static QCoro::Task<> guard(QCoro::Task<> call);
    template <typename T> static QCoro::Task<T> guard(QCoro::Task<T> call);

    ZazevirVpnPlatform& m_platform;
    CoreCapabilityMatrix m_capabilities;
};
