/*
 * Picks the deep link out of the start arguments, and passes later links to the receiver or queues
 * them until takePendingLinks swaps the queue for an empty one.
 */
#include "model/link_delivery.h"

#include "core/product.h"

QString LinkDelivery::pickStartLink(const QStringList& arguments)
{
    for (const auto& argument : arguments) {
        if (argument.toLower().startsWith(product::kDeepLinkScheme))
            return argument;
    }
    return {};
}

void LinkDelivery::deliverLink(const QString& link)
{
    if (m_homeLinkReceiver) {
        m_homeLinkReceiver(link);
        return;
    }
    m_pendingLinks.append(link);
}

QStringList LinkDelivery::takePendingLinks()
{
    return std::exchange(m_pendingLinks, {});
}
