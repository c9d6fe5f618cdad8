// The whole configuration from a subscription's links, and the rewrites a connect applies to
// it: the first byte picks the toggles and the rotation, every further line is a link. The
// result is always JSON, the same for the same input, and the rewrites keep it JSON.
#include "core/format_error.h"
#include "core/text.h"
#include "engine/bypass.h"
#include "engine/config_builder.h"
#include "fuzz_check.h"
#include "rule_set_fixture.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool ruDirect = data[0] & 1;
    const bool bypass = data[0] & 2;
    const std::int64_t nodeShift = std::int64_t(data[0] >> 2) - 8;
    const QStringList links
        = text::decodeUtf8Lenient(QByteArrayView(data + 1, qsizetype(size - 1))).split(u'\n');
    const RuleSetFolder& folder = halfFilledRuleSetFolder();

    std::string config;
    try {
        config = coreconfig::buildConfigFromLinks(links, ruDirect, nodeShift, folder);
    } catch (const FormatError&) {
        return 0;
    }
    FUZZ_CHECK(json::parse(config).has_value());
    FUZZ_CHECK(coreconfig::buildConfigFromLinks(links, ruDirect, nodeShift, folder) == config);

    const std::string rewritten
        = coreconfig::applyBypass(coreconfig::useLocalRuleSets(config, folder), bypass);
    FUZZ_CHECK(json::parse(rewritten).has_value());
    return 0;
}
