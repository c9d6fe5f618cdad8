/*
 * Composes the what() texts of the two channel errors and stores the parts of the platform error.
 */
#include "core/channel_errors.h"

namespace {

std::string platformErrorText(
    const QString& code, const std::optional<QString>& message, const ChannelValue& details)
{
    // The three-argument arg fills all markers in one pass, so a "%2" inside the code or message
    // stays as it is; chained calls would substitute into it.
    const QString text = QStringLiteral("PlatformError(%1, %2, %3)")
                             .arg(code, message.value_or(QStringLiteral("null")), details.toString());
    return text.toStdString();
}

} // namespace

PlatformError::PlatformError(QString code, std::optional<QString> message, ChannelValue details)
    : std::runtime_error(platformErrorText(code, message, details))
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
{
}

// The method fills %1 and the channel %2, the reverse of the parameter order.
NotImplementedError::NotImplementedError(const QString& channel, const QString& method)
    : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                             .arg(method, channel)
                             .toStdString())
{
}
