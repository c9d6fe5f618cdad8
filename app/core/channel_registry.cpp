/*
 * Registers and removes handlers by channel name; registering again under the same name replaces
 * the earlier handler.
 */
#include "core/channel_registry.h"

void ChannelRegistry::setMethodHandler(const QString& channel, MethodHandler handler)
{
    if (handler)
        m_methods.insert(channel, std::move(handler));
    else
        m_methods.remove(channel);
}

void ChannelRegistry::setStreamHandler(const QString& channel, StreamHandler handler)
{
    // One callback is enough to keep the entry.
    if (handler.onListen || handler.onCancel)
        m_streams.insert(channel, std::move(handler));
    else
        m_streams.remove(channel);
}
