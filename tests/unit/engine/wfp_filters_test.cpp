// The Windows guard's filter set as data: which layers, which conditions, in which order.
#include "engine/core_contract.h"
#include "engine/guard_ranges.h"
#include "engine/wfp_filters.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

using Field = wfp::Condition::Field;

namespace {

// The picked copies keep the order guardFilters() gives them, so back() of the result is the
// layer's last filter. A layer without filters yields an empty vector.
std::vector<wfp::Filter> ofLayer(wfp::Layer layer)
{
    std::vector<wfp::Filter> picked;
    for (const wfp::Filter& filter : wfp::guardFilters())
        if (filter.layer == layer)
            picked.push_back(filter);
    return picked;
}

// The condition lists must be equal element by element, in the same order: a permit with one
// condition more, or with the same ones reordered, does not count. A false answer therefore means
// that no permit has exactly this list.
bool permitsWith(const std::vector<wfp::Filter>& filters, const std::vector<wfp::Condition>& conditions)
{
    return std::any_of(filters.begin(), filters.end(),
        [&](const wfp::Filter& f) { return f.action == wfp::Action::Permit && f.conditions == conditions; });
}

// Everything but the field and the number keeps its default, which the comparison in permitsWith()
// relies on.
wfp::Condition numbered(Field field, std::uint16_t number)
{
    wfp::Condition condition { .field = field };
    condition.number = number;
    return condition;
}

} // namespace

TEST(WfpFilters, TheSessionIsDynamicSoTheSystemRemovesEveryFilterWithTheProgram)
{
    // WFP deletes what was added in a dynamic session when that session ends, even if the process
    // crashed.
    EXPECT_EQ(wfp::kDynamicSessionFlag, 0x00000001u);
}

TEST(WfpFilters, EachConnectLayerEndsWithOneBlockThatEveryPermitOutweighs)
{
    const auto all = wfp::guardFilters();
    // The IPv4 layer's filters first, then the IPv6 layer's, nothing at any other layer.
    const auto firstV6 = std::find_if(
        all.begin(), all.end(), [](const wfp::Filter& f) { return f.layer == wfp::Layer::ConnectV6; });
    // Without this check the all_of below would pass on an empty range.
    ASSERT_NE(firstV6, all.end());
    // An IPv4 filter listed after the first IPv6 one fails here.
    EXPECT_TRUE(std::all_of(
        firstV6, all.end(), [](const wfp::Filter& f) { return f.layer == wfp::Layer::ConnectV6; }));
    for (const wfp::Layer layer : { wfp::Layer::ConnectV4, wfp::Layer::ConnectV6 }) {
        const auto filters = ofLayer(layer);
        // Loopback, the core and DHCP make three permits on either layer, and the block is the
        // fourth. This also keeps back() below off an empty vector.
        ASSERT_GE(filters.size(), 4u);
        const wfp::Filter& last = filters.back();
        EXPECT_EQ(last.action, wfp::Action::Block);
        EXPECT_TRUE(last.conditions.empty()) << "the block takes everything the permits leave";
        for (std::size_t i = 0; i + 1 < filters.size(); ++i) {
            EXPECT_EQ(filters[i].action, wfp::Action::Permit) << filters[i].name;
            // Strictly greater, because an equal weight would not settle whether the permit or the
            // block is evaluated first.
            EXPECT_GT(filters[i].weight, last.weight) << filters[i].name;
            // A permit without conditions would match all traffic and, outweighing the block,
            // leave it nothing to stop.
            EXPECT_FALSE(filters[i].conditions.empty()) << filters[i].name;
        }
    }
}

TEST(WfpFilters, LoopbackTheCoreTheTunnelAndDhcpPassOnTheirLayers)
{
    struct Case {
        wfp::Layer layer;
        std::vector<wfp::Condition> conditions;
        bool permitted;
    };
    // inet_pton fills only the first four bytes for AF_INET. The other twelve stay zero and take
    // part in the comparison, so the filter's address must be zero-padded too.
    std::array<std::uint8_t, 16> tun {};
    ASSERT_EQ(::inet_pton(AF_INET, corecontract::kTunAddress, tun.data()), 1);
    const wfp::Condition fromTunnel { .field = Field::LocalAddress, .address = tun, .prefix = 32 };
    const Case cases[] = {
        { wfp::Layer::ConnectV4, { wfp::Condition { .field = Field::Loopback } }, true },
        { wfp::Layer::ConnectV6, { wfp::Condition { .field = Field::Loopback } }, true },
        { wfp::Layer::ConnectV4, { wfp::Condition { .field = Field::CoreApplication } }, true },
        { wfp::Layer::ConnectV6, { wfp::Condition { .field = Field::CoreApplication } }, true },
        { wfp::Layer::ConnectV4, { fromTunnel }, true },
        { wfp::Layer::ConnectV4,
            { numbered(Field::Protocol, 17), numbered(Field::LocalPort, 68),
                numbered(Field::RemotePort, 67) },
            true },
        { wfp::Layer::ConnectV6,
            { numbered(Field::Protocol, 17), numbered(Field::LocalPort, 546),
                numbered(Field::RemotePort, 547) },
            true },
        // Only UDP from the client's port to the server's: no other DNS or traffic by port.
        { wfp::Layer::ConnectV4, { numbered(Field::Protocol, 17), numbered(Field::RemotePort, 53) }, false },
        { wfp::Layer::ConnectV4, { numbered(Field::Protocol, 17) }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(permitsWith(ofLayer(c.layer), c.conditions), c.permitted)
            << int(c.layer) << " " << int(c.conditions.front().field);
}

TEST(WfpFilters, EveryRangeSentDirectIsReachableOnItsOwnLayerOnly)
{
    bool bypassRange = false;
    for (const guardranges::DirectRange& range : guardranges::kDirectRanges) {
        // The bytes are what the text says.
        std::string text = range.text;
        const std::size_t slash = text.find('/');
        std::array<std::uint8_t, 16> parsed {};
        ASSERT_EQ(
            ::inet_pton(range.v6 ? AF_INET6 : AF_INET, text.substr(0, slash).c_str(), parsed.data()), 1);
        EXPECT_EQ(parsed, range.address) << range.text;
        EXPECT_EQ(std::stoi(text.substr(slash + 1)), range.prefix) << range.text;
        // Compared as text, so the constant and the table must spell the range identically; one
        // match anywhere in the loop is enough.
        bypassRange |= text == corecontract::kTunRouteExclude;

        const wfp::Condition to {
            .field = Field::RemoteRange, .address = range.address, .prefix = range.prefix
        };
        const auto own = ofLayer(range.v6 ? wfp::Layer::ConnectV6 : wfp::Layer::ConnectV4);
        // Both families share the 16-byte address form, so only the v6 flag tells which layer a
        // range belongs to.
        const auto other = ofLayer(range.v6 ? wfp::Layer::ConnectV4 : wfp::Layer::ConnectV6);
        EXPECT_TRUE(permitsWith(own, { to })) << range.text;
        EXPECT_FALSE(permitsWith(other, { to })) << range.text;
    }
    EXPECT_TRUE(bypassRange) << "the bypass range stays reachable";
    // Looking for the text alone is enough here, since the loop above has already tied each text
    // to its bytes and prefix.
    for (const char* privateNetwork :
        { "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "fc00::/7", "fe80::/10" })
        EXPECT_TRUE(std::any_of(std::begin(guardranges::kDirectRanges), std::end(guardranges::kDirectRanges),
            [&](const guardranges::DirectRange& r) { return std::strcmp(r.text, privateNetwork) == 0; }))
            << privateNetwork;
}
