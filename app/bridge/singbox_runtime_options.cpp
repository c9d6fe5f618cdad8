/*
 * Writes the options as the map sent to the native plug-in, where unset optionals become explicit
 * nulls and the ABI pairs become a nested map.
 */
#include "bridge/singbox_runtime_options.h"

namespace {

ChannelValue textOrNull(const std::optional<QString>& text)
{
    return text ? ChannelValue(*text) : ChannelValue();
}

} // namespace

ChannelValue::Map SingboxRuntimeOptions::toMap() const
{
    // Filled from a vector of pairs with no check for duplicates, so an ABI listed twice is sent
    // twice, in the listed order.
    ChannelValue::Map assets;
    for (const auto& [abi, asset] : androidBinaryAssetByAbi)
        assets.emplace_back(abi, asset);
    return {
        { "workingDirectory", textOrNull(workingDirectory) },
        { "binaryPath", textOrNull(binaryPath) },
        { "autoExtractAndroidBinaryFromAssets", autoExtractAndroidBinaryFromAssets },
        { "androidBinaryAssetByAbi", std::move(assets) },
        { "androidFallbackBinaryAssetPath", textOrNull(androidFallbackBinaryAssetPath) },
        { "logLevel", logLevel },
        { "tunInterfaceName", tunInterfaceName },
        { "tunInet4Address", tunInet4Address },
        { "statsEmitIntervalMs", statsEmitIntervalMs },
        { "enableVerboseLogs", enableVerboseLogs },
    };
}
