#include "engine/core_error_line.h"

#include "core/text.h"

#include <QRegularExpression>

namespace {

// The core fails within its first lines; a core that talks on does not need reading further.
constexpr qsizetype kReadAtMost = 64 * 1024;
constexpr qsizetype kLongestLine = 4096;
// A toast holds a sentence, not a stack of wrapped errors.
constexpr qsizetype kShownAtMost = 300;

} // namespace

void CoreErrorLine::feed(QByteArrayView bytes)
{
    if (m_seen >= kReadAtMost || !m_fatal.isEmpty())
        return;
    bytes = bytes.first(std::min(bytes.size(), kReadAtMost - m_seen));
    m_seen += bytes.size();
    for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n')) {
        m_pending += bytes.first(end);
        takeLine(m_pending);
        m_pending.clear();
        bytes = bytes.sliced(end + 1);
    }
    m_pending += bytes.first(std::min(bytes.size(), std::max<qsizetype>(0, kLongestLine - m_pending.size())));
}

QString CoreErrorLine::line() const
{
    if (!m_fatal.isEmpty() || m_pending.isEmpty())
        return m_fatal.isEmpty() ? m_error : m_fatal;
    // A core that ends without a final line feed: its last words count too.
    CoreErrorLine copy = *this;
    copy.takeLine(m_pending);
    return copy.m_fatal.isEmpty() ? copy.m_error : copy.m_fatal;
}

void CoreErrorLine::takeLine(QByteArrayView line)
{
    static const QRegularExpression colours(QStringLiteral("\\x1b\\[[0-9;]*[A-Za-z]"));
    static const QRegularExpression levelled(
        QStringLiteral("^(?:[+-]\\d{4} \\S+ \\S+ )?(FATAL|ERROR)(?:\\[\\d+\\])?\\s+(\\S.*)$"));
    QString plain = text::decodeUtf8Lenient(line.first(std::min(line.size(), kLongestLine)));
    plain.remove(colours);
    const QRegularExpressionMatch match = levelled.match(plain.trimmed());
    if (!match.hasMatch())
        return;
    QString& slot = match.captured(1) == QLatin1String("FATAL") ? m_fatal : m_error;
    if (slot.isEmpty())
        slot = match.captured(2).left(kShownAtMost);
}
