/*
 * Switches on TLS fragmentation in a finished configuration by handing fragmentTls to rewriteEach
 * for "outbounds"; fragmentTls edits an entry in place and returns true only if it changed it.
 */
#include "engine/bypass.h"

#include "engine/config_walk.h"

namespace coreconfig {

namespace {

bool isFragmentable(const Json& outbound)
{
    if (!outbound.is_object())
        return false;
    const auto type = outbound.find("type");
    return type != outbound.end() && (*type == "vless" || *type == "vmess");
}

bool fragmentTls(Json& outbound)
{
    if (!isFragmentable(outbound))
        return false;
    const auto tls = outbound.find("tls");
    if (tls == outbound.end() || !tls->is_object())
        return false;
    // Indexing inserts null when the key is missing, so a missing, false or non-boolean value ends
    // up as true.
    Json& fragment = (*tls)["fragment"];
    if (fragment.is_boolean() && fragment.get<bool>())
        return false;
    fragment = true;
    return true;
}

} // namespace

std::string applyBypass(const std::string& config, bool bypass)
{
    return bypass ? rewriteEach(config, { "outbounds" }, fragmentTls) : config;
}

} // namespace coreconfig
