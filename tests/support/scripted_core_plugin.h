#pragma once

#include "core/channel_registry.h"

#include <QStringList>

#include <map>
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

    std::vector<MethodCall> calls;
    Stream state;
    Stream stats;

private:
    ChannelRegistry& m_channels;
    std::map<QString, MethodReply> m_replies;
};
