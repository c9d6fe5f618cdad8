#pragma once

#include "bridge/zazevir_vpn_platform.h"
#include "core/channel_registry.h"

#include <memory>

// The native core plug-in reached over its three named channels. The event sources are
// made at their first use and kept: the state source stays attached once anyone listened;
// the statistics source lets go of its channel when its last listener goes.
class MethodChannelZazevirVpn final : public ZazevirVpnPlatform {
public:
    MethodChannelZazevirVpn(ChannelRegistry& channels, const Clock& clock);
    ~MethodChannelZazevirVpn() override;

    QCoro::Task<> initialize(SingboxRuntimeOptions options) override;
    QCoro::Task<> syncRuntimeState() override;
    QCoro::Task<std::optional<QString>> getSingboxVersion() override;
    QCoro::Task<VpnConnectionState> getState() override;

    EventStream<VpnConnectionState>& stateStream() override;
    EventStream<VpnRuntimeStats>& statsStream() override;

private:
    class DistinctStateStream;

    BroadcastSource<ChannelValue::Map>& stateSource();

    const Clock& m_clock;
    MethodChannel m_methods;
    EventChannel m_stateChannel;
    EventChannel m_statsChannel;
    std::unique_ptr<BroadcastSource<ChannelValue::Map>> m_stateSource;
    std::unique_ptr<DistinctStateStream> m_stateStream;
    std::unique_ptr<BroadcastSource<VpnRuntimeStats>> m_statsStream;
};
