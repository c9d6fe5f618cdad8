#pragma once

#include "core/channel_registry.h"

#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A native core plug-in played by the test: answers the bridge's method channel from a
// script (success with nothing unless told otherwise), records every call, and lets the test
// send state and statistics events while the application listens.
class ScriptedCorePlugin {
public:
    struct Stream {
        int listens = 0;
        int cancels = 0;
        std::optional<EventSink> sink;

        bool listening() const { return sink && sink->active(); }
        void send(const ChannelValue& event) const { sink->success(event); }
        void error(const QString& code) const { sink->error(code); }
    };

    explicit ScriptedCorePlugin(ChannelRegistry& channels);
    ~ScriptedCorePlugin();
    ScriptedCorePlugin(const ScriptedCorePlugin&) = delete;

    void reply(const QString& method, MethodReply reply)
    {
        m_replies.insert_or_assign(method, std::move(reply));
    }
    QStringList methodsCalled() const;

private:
    // Shared with the channel's cancel callbacks, which may run after the plugin is gone
    // (a listen kept by a longer-lived event source).
    std::shared_ptr<Stream> m_state = std::make_shared<Stream>();
    std::shared_ptr<Stream> m_stats = std::make_shared<Stream>();
    ChannelRegistry& m_channels;
    std::map<QString, MethodReply> m_replies;

public:
    std::vector<MethodCall> calls;
    Stream& state = *m_state;
    Stream& stats = *m_stats;
};
