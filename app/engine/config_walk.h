#pragma once

#include "core/json.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace coreconfig {

// A change to one entry of a configuration list; says whether it changed anything.
using EntryChange = std::function<bool(Json& entry)>;

// The one walk of the rewrites of a finished configuration text: applies change to every
// element of the array reached from the root through the named object members, and prints
// the tree once when anything changed. When nothing changes, or on any problem (not JSON, a
// member missing or of another kind on the way, change throws), the input comes back byte for
// byte.
std::string rewriteEach(
    const std::string& config, std::initializer_list<const char*> path, const EntryChange& change);

} // namespace coreconfig
