#include "ui/typography.h"

#include <QSet>
#include <QStringList>

namespace typography {
namespace {

bool isCyrillic(QChar c)
{
    return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF;
}

// Words that do not end a line (compared in lower case); so is every one-letter Russian word.
bool isShortWord(const QString& word)
{
    static const QSet<QString> words { QStringLiteral("на"), QStringLiteral("до"), QStringLiteral("из"),
        QStringLiteral("от"), QStringLiteral("по"), QStringLiteral("за"), QStringLiteral("об"),
        QStringLiteral("во"), QStringLiteral("со"), QStringLiteral("ко"), QStringLiteral("не"),
        QStringLiteral("ни"), QStringLiteral("но"), QStringLiteral("да") };
    if (word.size() == 1)
        return isCyrillic(word.at(0));
    return words.contains(word.toLower());
}

bool isPictograph(const QString& word)
{
    return !word.isEmpty()
        && std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); })
        && word.toUcs4().constFirst() >= 0x2000;
}

bool isNumber(const QString& word)
{
    return !word.isEmpty()
        && std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); })
        && word.at(0).isDigit();
}

// Whether the space between these two words may break.
bool mayBreak(const QString& before, const QString& after, bool first)
{
    if (isShortWord(before) || (first && isPictograph(before)) || before == QStringLiteral("≈"))
        return false;
    if (after.startsWith(QChar(0x2014)) || after.startsWith(QLatin1Char('@')))
        return false;
    if (isNumber(before) && !after.isEmpty() && after.at(0).isLetter())
        return false;
    return !(before.endsWith(QStringLiteral("TARN")) && after.startsWith(QStringLiteral("VPN")));
}

} // namespace

QString bindWords(const QString& text)
{
    QString result = text;
    qsizetype wordStart = 0;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c == QLatin1Char('\n')) {
            wordStart = i + 1;
            continue;
        }
        if (c != QLatin1Char(' ') && c != kNoBreakSpace)
            continue;
        qsizetype nextEnd = i + 1;
        while (nextEnd < result.size() && result.at(nextEnd) != QLatin1Char(' ')
            && result.at(nextEnd) != kNoBreakSpace && result.at(nextEnd) != QLatin1Char('\n'))
            ++nextEnd;
        const QString before = result.mid(wordStart, i - wordStart);
        const QString after = result.mid(i + 1, nextEnd - i - 1);
        const bool first = wordStart == 0 || result.at(wordStart - 1) == QLatin1Char('\n');
        if (c == QLatin1Char(' ') && !mayBreak(before, after, first))
            result[i] = kNoBreakSpace;
        wordStart = i + 1;
    }
    return result;
}

FlaggedName splitFlag(const QString& name)
{
    const auto isRegionalIndicator = [](char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    qsizetype end = 0;
    while (end + 3 < name.size()) {
        const char32_t first = QChar::surrogateToUcs4(name.at(end), name.at(end + 1));
        const char32_t second = QChar::surrogateToUcs4(name.at(end + 2), name.at(end + 3));
        if (!name.at(end).isHighSurrogate() || !isRegionalIndicator(first) || !isRegionalIndicator(second))
            break;
        end += 4;
    }
    if (end == 0)
        return { QString(), name };
    qsizetype restStart = end;
    if (restStart < name.size()
        && (name.at(restStart) == QLatin1Char(' ') || name.at(restStart) == kNoBreakSpace))
        ++restStart;
    return { name.left(end), name.mid(restStart) };
}

} // namespace typography
