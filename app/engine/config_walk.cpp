/*
 * Parses a configuration text, follows named members down to one array, lets a callback edit its
 * entries in place, and prints the tree again only if an edit was reported.
 */
#include "engine/config_walk.h"

namespace coreconfig {

namespace {

// The array at the end of the path, or nothing.
Json* arrayAt(Json& root, std::initializer_list<const char*> path)
{
    Json* at = &root;
    for (const char* member : path) {
        if (!at->is_object())
            return nullptr;
        const auto next = at->find(member);
        if (next == at->end())
            return nullptr;
        // Points into the caller's tree, not at a copy, so edits made through the result show up
        // when the root is printed.
        at = &*next;
    }
    return at->is_array() ? at : nullptr;
}

} // namespace

std::string rewriteEach(
    const std::string& config, std::initializer_list<const char*> path, const EntryChange& change)
{
    try {
        auto root = json::parse(config);
        if (!root || !root->is_object())
            return config;
        Json* const list = arrayAt(*root, path);
        if (!list)
            return config;
        bool changed = false;
        // change stands left of ||, so it still runs for the later entries once changed is true;
        // swapped, the edits would stop after the first one.
        for (Json& entry : *list)
            changed = change(entry) || changed;
        return changed ? json::compact(*root) : config;
    } catch (const std::exception&) {
        return config;
    }
}

} // namespace coreconfig
