/*
 * Finds the server in use by comparing the link in the latest live reading with the subscription's
 * usable servers.
 */
#include "ui/server_in_use.h"

std::optional<TarnServer> serverInUse(const Latencies& latencies, const std::optional<TarnSubscription>& sub)
{
    if (!latencies || !latencies->live || latencies->inUseLink.isEmpty() || !sub)
        return std::nullopt;
    for (const TarnServer& server : sub->usable()) {
        if (server.link == latencies->inUseLink)
            return server;
    }
    return std::nullopt;
}
