#pragma once

#include "route_socket.h"

#include <string>
#include <vector>

// What a core that could not end its own tun leaves in the kernel: its policy rules at the
// priorities the configuration pins, and the routes of its table.
struct Removal {
    int rules = 0;
    int routes = 0;
    std::vector<std::string> failures; // one line each, for standard error
};

// Whether a rule (an RTM_NEWRULE message of a dump) is one the core installs: a priority of its
// range and one of the actions it uses there. A rule of the user's own at those priorities that
// looks up another table stays.
bool isCoreRule(const NetlinkMessage& rule);
// Whether a route (an RTM_NEWROUTE message of a dump) lies in the core's table.
bool isCoreRoute(const NetlinkMessage& route);

// Removes the core's rules and routes, IPv4 and IPv6. A rule or route gone meanwhile is no
// failure.
Removal removeCoreRouting(RouteSocket& socket);
// Removes a network link by name; an empty text, or why it could not.
std::string removeLink(RouteSocket& socket, const char* name);
