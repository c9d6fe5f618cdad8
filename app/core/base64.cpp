#include "core/base64.h"

#include "core/text.h"

namespace base64 {

namespace {

// The 6-bit value of c in either alphabet, or -1.
int sextet(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

// One pass, straight into the output: subscription bodies run to megabytes.
template <typename View> std::optional<QByteArray> decode(View text)
{
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char* next = out.data();
    quint32 group = 0;
    int inGroup = 0; // characters of the current group of four read so far
    qsizetype length = 0; // characters read, escapes counted as one
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size();) {
        char16_t c = unit(text[i++]);
        if (c == '%') {
            const int high = i + 2 <= text.size() ? text::hexDigitValue(unit(text[i])) : -1;
            const int low = i + 2 <= text.size() ? text::hexDigitValue(unit(text[i + 1])) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            c = char16_t(high * 16 + low);
            i += 2;
        }
        ++length;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = sextet(c);
        if (value < 0 || padding > 0) // outside the alphabet, or data after padding
            return std::nullopt;
        group = (group << 6) | quint32(value);
        if (++inGroup == 4) {
            *next++ = char(group >> 16);
            *next++ = char(group >> 8);
            *next++ = char(group);
            group = 0;
            inGroup = 0;
        }
    }
    // Padding, when present, closes the last group with one or two "="; when missing, a
    // last group of two or three characters is complete as it is. One character is never.
    if (padding > 0 && (length % 4 != 0 || padding > 2))
        return std::nullopt;
    if (inGroup == 1)
        return std::nullopt;
    if (inGroup == 2) {
        *next++ = char(group >> 4);
    } else if (inGroup == 3) {
        *next++ = char(group >> 10);
        *next++ = char(group >> 2);
    }
    out.truncate(next - out.constData());
    return out;
}

} // namespace

std::optional<QByteArray> decodeLenient(QStringView text)
{
    return decode(text);
}

std::optional<QByteArray> decodeLenient(QByteArrayView ascii)
{
    return decode(ascii);
}

} // namespace base64
