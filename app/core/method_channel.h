#pragma once

#include "core/channel_errors.h"
#include "core/channel_value.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class ChannelRegistry;

// One call on a method channel: a method name and one argument (nothing when it takes none).
struct MethodCall {
    QString method;
    ChannelValue argument;
};

// What the native side answers: a result, its own error, or "not implemented" (it does not
// know the method).
class MethodReply {
public:
    static MethodReply success(ChannelValue result = {});
    static MethodReply error(QString code, std::optional<QString> message = {}, ChannelValue details = {});
    static MethodReply notImplemented();

    // The result, or the matching failure thrown (PlatformError, NotImplementedError).
    ChannelValue unwrap(const QString& channel, const QString& method) const;

private:
    enum class Kind { Success, Error, NotImplemented };
    MethodReply(Kind kind, ChannelValue result, std::optional<PlatformError> error);

    Kind m_kind;
    ChannelValue m_result;
    std::optional<PlatformError> m_error;
};

// The native side of a method channel. The call is passed by value: a handler is usually a
// coroutine and must not hold references into its caller.
using MethodHandler = std::function<QCoro::Task<MethodReply>(MethodCall)>;

// The application's side of a named method channel.
class MethodChannel {
public:
    MethodChannel(ChannelRegistry& registry, QString name);

    const QString& name() const { return m_name; }

    // Sends one call and waits for the reply. Fails with PlatformError when the native side
    // answers with an error and with NotImplementedError when nobody answers.
    QCoro::Task<ChannelValue> invokeMethod(QString method, ChannelValue argument = {}) const;

private:
    ChannelRegistry* m_registry;
    QString m_name;
};
