// The two rewrites of a configuration text, on any bytes: they never throw, hand back the
// input untouched when they cannot or need not change it, otherwise give JSON, and a second
// pass changes nothing more.
#include "engine/bypass.h"
#include "engine/rule_sets.h"
#include "fuzz_check.h"
#include "rule_set_fixture.h"

#include <cstdint>
#include <string>

namespace {

template <typename Rewrite> void checkRewrite(const std::string& config, Rewrite rewrite)
{
    const std::string once = rewrite(config);
    if (once == config)
        return;
    FUZZ_CHECK(json::parse(config).has_value());
    FUZZ_CHECK(json::parse(once).has_value());
    FUZZ_CHECK(rewrite(once) == once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string config(reinterpret_cast<const char*>(data), size);
    const RuleSetFolder& folder = halfFilledRuleSetFolder();
    checkRewrite(config, [&](const std::string& c) { return coreconfig::useLocalRuleSets(c, folder); });
    checkRewrite(config, [](const std::string& c) { return coreconfig::applyBypass(c, true); });
    FUZZ_CHECK(coreconfig::applyBypass(config, false) == config);
    return 0;
}
