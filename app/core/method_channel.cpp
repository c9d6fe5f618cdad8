/*
 * Carries one call from the application to the handler registered under the channel's name, and
 * turns its reply into a returned value or an exception. The registry is asked on each call, so a
 * handler registered after the channel was made is still found.
 */
#include "core/method_channel.h"

#include "core/channel_registry.h"

MethodReply::MethodReply(Kind kind, ChannelValue result, std::optional<PlatformError> error)
    : m_kind(kind)
    , m_result(std::move(result))
    , m_error(std::move(error))
{
}

MethodReply MethodReply::success(ChannelValue result)
{
    return MethodReply(Kind::Success, std::move(result), std::nullopt);
}

MethodReply MethodReply::error(QString code, std::optional<QString> message, ChannelValue details)
{
    return MethodReply(
        Kind::Error, {}, PlatformError(std::move(code), std::move(message), std::move(details)));
}

MethodReply MethodReply::notImplemented()
{
    return MethodReply(Kind::NotImplemented, {}, std::nullopt);
}

ChannelValue MethodReply::unwrap(const QString& channel, const QString& method) const
{
    switch (m_kind) {
    case Kind::Success:
        return m_result;
    case Kind::Error:
        // Safe to dereference because error() is the only factory that makes this kind, and it
        // always fills m_error.
        throw *m_error;
    case Kind::NotImplemented:
        break;
    }
    throw NotImplementedError(channel, method);
}

MethodChannel::MethodChannel(ChannelRegistry& registry, QString name)
    : m_registry(&registry)
    , m_name(std::move(name))
{
}

QCoro::Task<ChannelValue> MethodChannel::invokeMethod(QString method, ChannelValue argument) const
{
    // Everything this call needs is copied before its first wait: the channel object may be
    // a temporary, and the handler may be replaced while the call is under way.
    const QString channel = m_name;
    // The copy lives in this coroutine's frame until the reply arrives, which keeps a lambda's
    // captures alive while its own coroutine is suspended.
    const MethodHandler handler = m_registry->methodHandler(channel);
    if (!handler)
        throw NotImplementedError(channel, method);
    MethodCall call { method, std::move(argument) };
    const MethodReply reply = co_await handler(std::move(call));
    co_return reply.unwrap(channel, method);
}
