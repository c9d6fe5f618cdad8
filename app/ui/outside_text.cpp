#include "ui/outside_text.h"

#include "core/input_limits.h"

#include "core/text.h"

#include <algorithm>

namespace outsidetext {

namespace {

constexpr QChar kFirstStrongIsolate { u'\u2068' };
constexpr QChar kPopDirectionalIsolate { u'\u2069' };
const QString kEllipsis = QStringLiteral("…");

// Embeddings, overrides, isolates and their terminators: each would reach past the text.
bool isDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Line breaks become keepLines of "\n" at most and spaces after that; tabs become spaces;
// every other control character is removed.
QString cleaned(const QString& raw, int keepLines)
{
    QString out;
    out.reserve(raw.size());
    bool pendingCR = false;
    for (const QChar c : raw) {
        const bool crlf = pendingCR && c == u'\n';
        pendingCR = c == u'\r';
        if (crlf)
            continue;
        if (isLineBreak(c)) {
            if (keepLines > 0) {
                --keepLines;
                out += u'\n';
            } else {
                out += u' ';
            }
        } else if (c == u'\t') {
            out += u' ';
        } else if (c.category() != QChar::Other_Control && !isDirectionControl(c.unicode())) {
            out += c;
        }
    }
    return out;
}

// Cut at a character boundary a reader would see, with an ellipsis.
QString shortened(const QString& text, qsizetype maxChars)
{
    return text.size() <= maxChars ? text : text::cutAtCharacter(text, maxChars) + kEllipsis;
}

// Only right-to-left letters and Arabic digits can move their neighbours in a left-to-right
// row; a text without them is shown as it is.
QString isolated(const QString& text)
{
    const bool movesNeighbours = std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
    });
    return movesNeighbours ? QString(kFirstStrongIsolate) + text + kPopDirectionalIsolate : text;
}

} // namespace

QString name(const QString& raw)
{
    return isolated(shortened(cleaned(raw, 0).trimmed(), limits::kDisplayedNameChars));
}

QString announcement(const QString& raw)
{
    return isolated(shortened(
        cleaned(raw, limits::kAnnouncementLines - 1).trimmed(), limits::kDisplayedAnnouncementChars));
}

} // namespace outsidetext
