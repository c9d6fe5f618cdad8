// The whole configuration from a subscription's links, and the rewrites a connect applies to a
// finished one: the first byte picks the toggles and the rotation, every further line is a
// link. The result is always JSON and the same for the same input, and it is byte for byte what
// the rewrites make of the same build without rule-set files and without the bypass.
#include "core/format_error.h"
#include "core/text.h"
#include "engine/bypass.h"
#include "engine/config_builder.h"
#include "fuzz_check.h"
#include "rule_set_fixture.h"

#include <cstdint>
#include <string>

namespace {

const std::string kSecret(64, 'f'); // the secret's shape; its value makes no difference here

} // namespace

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
        config = coreconfig::buildConfigFromLinks(links, ruDirect, nodeShift, folder, bypass, kSecret);
    } catch (const FormatError&) {
        return 0;
    }
    FUZZ_CHECK(json::parse(config).has_value());
    FUZZ_CHECK(
        coreconfig::buildConfigFromLinks(links, ruDirect, nodeShift, folder, bypass, kSecret) == config);

    // The rewrites of a finished text make the very same bytes of a build that found no rule-set
    // file and had no bypass.
    const std::string plain
        = coreconfig::buildConfigFromLinks(links, ruDirect, nodeShift, emptyRuleSetFolder(), false, kSecret);
    FUZZ_CHECK(coreconfig::applyBypass(coreconfig::useLocalRuleSets(plain, folder), bypass) == config);
    return 0;
}
