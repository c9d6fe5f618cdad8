/*
 * Takes over the method channel and both stream channels when built and gives them up when
 * destroyed, so the registry must outlive it. A method call is recorded and then answered by name;
 * a listen stores the sink the test sends through.
 */
#include "scripted_core_plugin.h"

#include "bridge/bridge_channels.h"

namespace {

StreamHandler recordingHandler(const std::shared_ptr<ScriptedCorePlugin::Stream>& stream)
{
    // A new listen replaces the earlier sink. A cancel is just counted and leaves the sink in
    // place, so listening() also asks whether it is active.
    return { [stream](const EventSink& sink) {
                ++stream->listens;
                stream->sink = sink;
            },
        [stream] { ++stream->cancels; } };
}

} // namespace

ScriptedCorePlugin::ScriptedCorePlugin(ChannelRegistry& channels)
    : m_channels(channels)
{
    channels.setMethodHandler(bridge::kMethodChannel, [this](MethodCall call) -> QCoro::Task<MethodReply> {
        calls.push_back(call);
        const auto scripted = m_replies.find(call.method);
        // The reply stays in the map and answers later calls of the same method too.
        co_return scripted == m_replies.end() ? MethodReply::success() : scripted->second;
    });
    channels.setStreamHandler(bridge::kStateChannel, recordingHandler(m_state));
    channels.setStreamHandler(bridge::kStatsChannel, recordingHandler(m_stats));
}

ScriptedCorePlugin::~ScriptedCorePlugin()
{
    m_channels.setMethodHandler(bridge::kMethodChannel, {});
    m_channels.setStreamHandler(bridge::kStateChannel, {});
    m_channels.setStreamHandler(bridge::kStatsChannel, {});
}

QStringList ScriptedCorePlugin::methodsCalled() const
{
    QStringList names;
    for (const auto& call : calls)
        names << call.method;
    return names;
}
