#pragma once

#include "core/channel_errors.h"
#include "core/channel_value.h"

#include <stdexcept>

// The core bridge's own error record, made from a platform error of the native plug-in.
class ZazevirVpnException : public std::runtime_error {
public:
    ZazevirVpnException(QString code, QString message, ChannelValue details = {});
    // Keeps code and details; a missing message becomes "Platform call failed".
    static ZazevirVpnException fromPlatformError(const PlatformError& error);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const ChannelValue& details() const { return m_details; }

    // "ZazevirVpnException(code: …, message: …, details: …)", null details reading "null".
    QString toString() const;

private:
    QString m_code;
    QString m_message;
    ChannelValue m_details;
};
