#pragma once

#include "engine/desktop_vpn.h"
#include "engine/rule_sets.h"

// The engine's configuration functions over the real builder and rewrites, reading rule sets
// from the given folder.
CoreConfigFunctions coreConfigFunctions(const RuleSetFolder& folder);
