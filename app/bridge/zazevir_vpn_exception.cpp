/*
 * Turns a platform error into the bridge's own exception, with one formatter behind both what()
 * and toString() so that the two agree.
 */
#include "bridge/zazevir_vpn_exception.h"

namespace {

QString textForm(const QString& code, const QString& message, const ChannelValue& details)
{
    return QStringLiteral("ZazevirVpnException(code: ") + code + QStringLiteral(", message: ") + message
        + QStringLiteral(", details: ") + details.toString() + u')';
}

} // namespace

// The base class is built before the members, so the text is formed while the parameters are
// intact and they are moved from only afterwards.
ZazevirVpnException::ZazevirVpnException(QString code, QString message, ChannelValue details)
    : std::runtime_error(textForm(code, message, details).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
{
}

ZazevirVpnException ZazevirVpnException::fromPlatformError(const PlatformError& error)
{
    // An empty message stays empty; only an absent one is replaced.
    return ZazevirVpnException(
        error.code(), error.message().value_or(QStringLiteral("Platform call failed")), error.details());
}

QString ZazevirVpnException::toString() const
{
    return textForm(m_code, m_message, m_details);
}
