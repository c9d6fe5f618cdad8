// The preferences file, any bytes: reading never fails, and what was read is written so that it
// reads back the same, undamaged.
#include "core/ini_text.h"
#include "fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ini::Content content = ini::read(QByteArrayView(data, qsizetype(size)));
    const ini::Content again = ini::read(ini::write(content.entries));
    FUZZ_CHECK(!again.damaged);
    FUZZ_CHECK(again.entries.size() == content.entries.size());
    for (auto it = content.entries.begin(); it != content.entries.end(); ++it) {
        // Half a surrogate pair (made by an escape) cannot be written as UTF-8.
        if (!it.value().isValidUtf16() || !it.key().isValidUtf16())
            continue;
        FUZZ_CHECK(again.entries.value(it.key()) == it.value());
    }
    return 0;
}
