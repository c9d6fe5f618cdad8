/*
 * Compares a lowercased copy, so the prefix constant must be lower case for any link to match.
 */
#include "startup/handoff_message.h"

#include "core/text.h"
#include "startup/instance_constants.h"

std::optional<QString> linkFromHandoff(const QByteArray& message)
{
    QString link = text::trimmed(text::decodeUtf8Lenient(message));
    if (!link.toLower().startsWith(instance::kLinkPrefix))
        return std::nullopt;
    return link;
}
