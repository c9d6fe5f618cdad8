#include "engine/control_secret.h"

#include "core/json.h"
#include "core/secure_random.h"

namespace coreconfig {

namespace {

constexpr qsizetype kSecretBytes = 32;

} // namespace

std::string newControlSecret()
{
    return secureRandomBytes(kSecretBytes).toHex().toStdString();
}

std::string useControlSecret(const std::string& config, const std::string& secret)
{
    auto root = json::parse(config);
    if (!root || !root->is_object())
        return config;
    const auto experimental = root->find("experimental");
    if (experimental == root->end() || !experimental->is_object())
        return config;
    const auto api = experimental->find("clash_api");
    if (api == experimental->end() || !api->is_object())
        return config;
    // Rebuilt member by member: the secret stands after the controller, as a fresh text has it.
    Json rebuilt = Json::object();
    for (const auto& [key, value] : api->items()) {
        if (key == "secret")
            continue;
        rebuilt[key] = value;
        if (key == "external_controller")
            rebuilt["secret"] = secret;
    }
    if (!rebuilt.contains("secret"))
        rebuilt["secret"] = secret;
    *api = std::move(rebuilt);
    return json::compact(*root);
}

} // namespace coreconfig
