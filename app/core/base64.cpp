#include "core/base64.h"

namespace base64 {

namespace {

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The standard character for c in either alphabet, or 0 when c is in neither.
char standardChar(char16_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
        return char(c);
    if (c == '-')
        return '+';
    if (c == '_')
        return '/';
    return 0;
}

} // namespace

std::optional<QByteArray> decodeLenient(QStringView text)
{
    // Written by index into a buffer of the largest size needed: bodies run to megabytes.
    QByteArray normal(text.size() + 3, Qt::Uninitialized);
    char* out = normal.data();
    qsizetype length = 0;
    qsizetype firstPadding = -1;
    qsizetype paddingCount = 0;
    for (qsizetype i = 0; i < text.size();) {
        char16_t c = text[i++].unicode();
        if (c == '%') {
            if (i + 2 > text.size())
                return std::nullopt;
            const int high = hexValue(text[i].unicode());
            const int low = hexValue(text[i + 1].unicode());
            if (high < 0 || low < 0)
                return std::nullopt;
            c = char16_t(high * 16 + low);
            i += 2;
        }
        if (c == '=') {
            if (firstPadding < 0)
                firstPadding = length;
            ++paddingCount;
            out[length++] = '=';
            continue;
        }
        const char standard = standardChar(c);
        if (!standard)
            return std::nullopt;
        out[length++] = standard;
    }

    if (firstPadding >= 0) {
        // Padding must close a whole last group: one or two "=", nothing after them.
        if (length % 4 != 0 || firstPadding + paddingCount != length || paddingCount > 2)
            return std::nullopt;
    } else {
        if (length % 4 == 1)
            return std::nullopt;
        while (length % 4 != 0)
            out[length++] = '=';
    }
    normal.truncate(length);
    auto decoded = QByteArray::fromBase64Encoding(normal, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace base64
