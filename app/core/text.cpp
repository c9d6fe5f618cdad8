#include "core/text.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace text {

namespace {

bool isCommonSpace(char16_t u)
{
    return (u >= 0x0009 && u <= 0x000D) || u == 0x0020 || u == 0x00A0 || u == 0x1680
        || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F
        || u == 0x3000 || u == 0xFEFF;
}

} // namespace

bool isTrimSpace(QChar c)
{
    return isCommonSpace(c.unicode()) || c.unicode() == 0x0085;
}

bool isSplitSpace(QChar c)
{
    return isCommonSpace(c.unicode());
}

QString trimmed(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTrimSpace(s[begin]))
        ++begin;
    // For text that is all space, begin has already reached end, so this loop is skipped and the
    // result is empty.
    while (end > begin && isTrimSpace(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin).toString();
}

QStringList splitOnSpace(QStringView s)
{
    QStringList pieces;
    qsizetype start = -1;
    // The step past the last character counts as a space, so a piece touching the end is closed
    // too: "a b" is cut at 1 and at 3.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        const bool space = i == s.size() || isSplitSpace(s[i]);
        if (space && start >= 0) {
            pieces.append(s.sliced(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return pieces;
}

namespace {
// A leading byte-order mark stays in the text as U+FEFF: the trim step removes it, and a
// decoder that silently ate it would make "\uFEFFvless://" and "vless://" indistinguishable.
constexpr auto kDecoderFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
} // namespace

QString decodeUtf8Lenient(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, kDecoderFlags);
    return decoder.decode(bytes);
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, kDecoderFlags);
    // The bytes are decoded when the result becomes a QString, so hasError() must be asked after
    // this line.
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

QString cutAtCharacter(const QString& text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // A character runs to a few units; a flag with its modifiers to a few dozen at most.
    constexpr qsizetype kLookAhead = 64;
    const QString near = text.first(std::min(text.size(), maxChars + kLookAhead));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, near);
    finder.setPosition(maxChars);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.first(std::max<qsizetype>(finder.position(), 0));
}

} // namespace text
