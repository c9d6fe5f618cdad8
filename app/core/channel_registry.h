#pragma once

#include "core/event_channel.h"
#include "core/method_channel.h"

#include <QHash>

// The native side of every named channel in the process: which method handler and which
// stream handler answer on it. The desktop host registers none, so on the desktop every
// method call fails as not implemented and no event ever arrives.
class ChannelRegistry {
public:
    // An empty handler removes the one registered.
    void setMethodHandler(const QString& channel, MethodHandler handler);
    void setStreamHandler(const QString& channel, StreamHandler handler);

    MethodHandler methodHandler(const QString& channel) const { return m_methods.value(channel); }
    StreamHandler streamHandler(const QString& channel) const { return m_streams.value(channel); }

    MethodChannel methodChannel(const QString& name) { return MethodChannel(*this, name); }
    EventChannel eventChannel(const QString& name) { return EventChannel(*this, name); }

private:
    QHash<QString, MethodHandler> m_methods;
    QHash<QString, StreamHandler> m_streams;
};
