/*
 * Builds the guard's filters as plain values, the whole IPv4 list first and then the IPv6 one,
 * without touching the system. Each list is a run of permits closed by one block, so a connection
 * that matches no permit falls to the block. The lists differ in their DHCP ports, their direct
 * ranges and the tunnel permit, which IPv4 alone has.
 */
#include "engine/wfp_filters.h"

#include "engine/guard_ranges.h"

namespace wfp {

namespace {

using Field = Condition::Field;

constexpr std::uint8_t kUdp = 17;
// The tunnel adapter's address (corecontract::kTunAddress), which every connection routed into
// the tunnel leaves from.
constexpr std::array<std::uint8_t, 16> kTunAddress { 172, 19, 0, 5 };

Condition numbered(Field field, std::uint16_t number)
{
    Condition condition { .field = field };
    condition.number = number;
    return condition;
}

Filter permit(std::string name, Layer layer, std::vector<Condition> conditions)
{
    return Filter { .name = std::move(name),
        .layer = layer,
        .action = Action::Permit,
        .weight = kPermitWeight,
        .conditions = std::move(conditions) };
}

void appendLayer(std::vector<Filter>& filters, Layer layer)
{
    const bool v6 = layer == Layer::ConnectV6;
    const std::string suffix = v6 ? " (IPv6)" : " (IPv4)";
    filters.push_back(permit("loopback" + suffix, layer, { Condition { .field = Field::Loopback } }));
    filters.push_back(permit("the core" + suffix, layer, { Condition { .field = Field::CoreApplication } }));
    if (!v6) {
        filters.push_back(permit("the tunnel" + suffix, layer,
            { Condition { .field = Field::LocalAddress, .address = kTunAddress, .prefix = 32 } }));
    }
    // All three conditions must hold together: UDP from port 68 to 67 over IPv4, from 546 to 547
    // over IPv6.
    filters.push_back(permit("DHCP" + suffix, layer,
        { numbered(Field::Protocol, kUdp), numbered(Field::LocalPort, v6 ? 546 : 68),
            numbered(Field::RemotePort, v6 ? 547 : 67) }));
    for (const guardranges::DirectRange& range : guardranges::kDirectRanges) {
        if (range.v6 != v6)
            continue;
        filters.push_back(permit(std::string(range.text), layer,
            { Condition { .field = Field::RemoteRange, .address = range.address, .prefix = range.prefix } }));
    }
    // An empty condition list matches every connection; weight 0 against the permits' 15 keeps it
    // last.
    filters.push_back(Filter { .name = "everything else" + suffix,
        .layer = layer,
        .action = Action::Block,
        .weight = kBlockWeight,
        .conditions = {} });
}

} // namespace

std::vector<Filter> guardFilters()
{
    std::vector<Filter> filters;
    appendLayer(filters, Layer::ConnectV4);
    appendLayer(filters, Layer::ConnectV6);
    return filters;
}

} // namespace wfp
