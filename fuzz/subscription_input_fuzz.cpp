// What the user pastes or a deep link carries, and the share links of a subscription body.
// A normalised input is trimmed, a URL or a share link, and normalises to itself; every
// parsed server is a share link that was in the text, but for a name over the stored limit,
// which is cut and written back into the link's fragment.
#include "core/input_limits.h"
#include "core/text.h"
#include "fuzz_check.h"
#include "subscriptions/sub_store.h"

#include <QUrl>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = text::decodeUtf8Lenient(QByteArrayView(data, qsizetype(size)));

    if (const auto normalised = SubStore::normalizeInput(input)) {
        FUZZ_CHECK(text::trimmed(*normalised) == *normalised);
        FUZZ_CHECK(normalised->startsWith(u"https://") || normalised->startsWith(u"http://")
            || SubStore::isKey(*normalised));
        FUZZ_CHECK(SubStore::normalizeInput(*normalised) == normalised);
    }

    for (const TarnServer& server : SubStore::parseLinks(input)) {
        FUZZ_CHECK(SubStore::isKey(server.link));
        FUZZ_CHECK(server.name.size() <= limits::kStoredNameChars);
        const qsizetype hash = server.link.indexOf(u'#');
        FUZZ_CHECK(input.contains(hash < 0 ? server.link : server.link.first(hash + 1)));
        FUZZ_CHECK(input.contains(server.link)
            || (hash >= 0
                && server.link.sliced(hash + 1) == QLatin1String(QUrl::toPercentEncoding(server.name))));
    }
    return 0;
}
