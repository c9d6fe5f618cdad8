// The readers of the native plug-in's events: any statistics map and any state value. A map
// that cannot be read is refused with the conversion error, never with anything else.
#include "bridge/vpn_connection_state.h"
#include "bridge/vpn_runtime_stats.h"
#include "core/json.h"
#include "fuzz_check.h"

#include <cstdint>
#include <string_view>

namespace {

// JSON stands in for the channel's encoding: it reaches every kind of value, and libFuzzer
// mutates it well.
ChannelValue toChannelValue(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        return qint64(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return json::plainText(value);
    case Json::value_t::array: {
        ChannelValue::List list;
        for (const auto& element : value)
            list.push_back(toChannelValue(element));
        return list;
    }
    case Json::value_t::object: {
        ChannelValue::Map map;
        for (const auto& [key, element] : value.items())
            map.emplace_back(json::fromStd(key), toChannelValue(element));
        return map;
    }
    default:
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed)
        return 0;
    const ChannelValue event = toChannelValue(*parsed);
    vpnConnectionStateFromWire(event);
    if (!event.isMap())
        return 0;
    const Instant now { std::chrono::microseconds(1'700'000'000'000'000) };
    try {
        const VpnRuntimeStats stats = VpnRuntimeStats::fromMap(event.toMap(), now);
        FUZZ_CHECK(VpnRuntimeStats::fromMap(event.toMap(), now) == stats);
    } catch (const StatsConversionError&) {
    }
    return 0;
}
