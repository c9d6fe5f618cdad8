// Decoding bytes from outside and the two white-space sets.
#include "core/text.h"
#include "fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const QString lenient = text::decodeUtf8Lenient(bytes);
    const auto strict = text::decodeUtf8Strict(bytes);
    if (strict) {
        // Well-formed input decodes the same either way and loses nothing, a leading BOM included.
        FUZZ_CHECK(*strict == lenient);
        FUZZ_CHECK(strict->toUtf8() == bytes);
    }

    const QString trimmed = text::trimmed(lenient);
    FUZZ_CHECK(text::trimmed(trimmed) == trimmed);
    FUZZ_CHECK(
        trimmed.isEmpty() || (!text::isTrimSpace(trimmed.front()) && !text::isTrimSpace(trimmed.back())));

    qsizetype kept = 0;
    for (const QString& piece : text::splitOnSpace(lenient)) {
        FUZZ_CHECK(!piece.isEmpty());
        for (QChar c : piece)
            FUZZ_CHECK(!text::isSplitSpace(c));
        kept += piece.size();
    }
    FUZZ_CHECK(kept <= lenient.size());
    return 0;
}
