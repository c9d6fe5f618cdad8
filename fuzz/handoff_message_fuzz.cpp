// What one hand-off connection delivered: a deep link to import, or nothing (then the window
// only comes up). Whatever arrives, a link that comes out is trimmed and carries the prefix.
#include "core/text.h"
#include "fuzz_check.h"
#include "startup/handoff_message.h"
#include "startup/instance_constants.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto link = linkFromHandoff(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (link) {
        FUZZ_CHECK(link->toLower().startsWith(instance::kLinkPrefix));
        FUZZ_CHECK(text::trimmed(*link) == *link);
    }
    return 0;
}
