#include "engine/bypass.h"

#include "core/json.h"

namespace coreconfig {

namespace {

bool isFragmentable(const Json& outbound)
{
    if (!outbound.is_object())
        return false;
    const auto type = outbound.find("type");
    return type != outbound.end() && (*type == "vless" || *type == "vmess");
}

} // namespace

std::string applyBypass(const std::string& config, bool bypass)
{
    if (!bypass)
        return config;
    try {
        auto root = json::parse(config);
        if (!root || !root->is_object())
            return config;
        const auto outbounds = root->find("outbounds");
        if (outbounds == root->end() || !outbounds->is_array())
            return config;

        bool changed = false;
        for (Json& outbound : *outbounds) {
            if (!isFragmentable(outbound))
                continue;
            const auto tls = outbound.find("tls");
            if (tls == outbound.end() || !tls->is_object())
                continue;
            Json& fragment = (*tls)["fragment"];
            if (!(fragment.is_boolean() && fragment.get<bool>())) {
                fragment = true;
                changed = true;
            }
        }
        return changed ? json::compact(*root) : config;
    } catch (const std::exception&) {
        return config;
    }
}

} // namespace coreconfig
