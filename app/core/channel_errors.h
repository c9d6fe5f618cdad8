#pragma once

#include "core/channel_value.h"

#include <optional>
#include <stdexcept>

// The native side answered a call (or an event stream) with an error of its own.
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, std::optional<QString> message = {}, ChannelValue details = {});

    const QString& code() const { return m_code; }
    const std::optional<QString>& message() const { return m_message; }
    const ChannelValue& details() const { return m_details; }

private:
    QString m_code;
    std::optional<QString> m_message;
    ChannelValue m_details;
};

// Nobody answers: no handler is attached to the channel, or it does not know the method.
// This is not a platform error; callers see it unchanged.
class NotImplementedError : public std::runtime_error {
public:
    NotImplementedError(const QString& channel, const QString& method);
};
