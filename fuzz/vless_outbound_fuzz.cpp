// One share link into one outbound entry: a link the core cannot use is refused with a format
// error, never anything else, and what is accepted is a JSON object under the given tag.
#include "core/format_error.h"
#include "core/text.h"
#include "engine/vless_outbound.h"
#include "fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString link = text::decodeUtf8Lenient(QByteArrayView(data, qsizetype(size)));
    try {
        const Json outbound = coreconfig::vlessOutbound(link, QStringLiteral("node-0"));
        FUZZ_CHECK(outbound.is_object());
        FUZZ_CHECK(outbound.value("tag", std::string()) == "node-0");
        FUZZ_CHECK(json::parse(json::compact(outbound)) == outbound);
    } catch (const FormatError&) {
    }
    return 0;
}
