// The download's headers as any server may send them: the expiry never overflows (an instant
// it cannot hold is a range error), and base64 in either alphabet, with or without padding,
// decodes to exactly the bytes it was made from; a header in base64 reads as its UTF-8 text.
#include "core/base64.h"
#include "core/text.h"
#include "fuzz_check.h"
#include "subscriptions/sub_store.h"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString header = QString::fromUtf8(bytes);

    try {
        SubStore::expire(header);
    } catch (const std::range_error&) {
    }
    SubStore::b64Header(header);
    base64::decodeLenient(header);

    for (const auto options : { QByteArray::Base64Encoding | QByteArray::KeepTrailingEquals,
             QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals }) {
        const QString encoded = QString::fromLatin1(bytes.toBase64(options));
        FUZZ_CHECK(base64::decodeLenient(encoded) == bytes);
        FUZZ_CHECK(SubStore::b64Header(QStringLiteral("base64:") + encoded)
            == text::decodeUtf8Strict(bytes).value_or(QString()));
    }
    return 0;
}
