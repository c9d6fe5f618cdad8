/*
 * Finds a version number in free text with one unanchored search and converts its digit groups to
 * 64-bit integers; major and minor must both convert, while the patch cannot cause a refusal.
 */
#include "bridge/core_semver.h"

#include <QRegularExpression>

std::optional<CoreSemver> tryParseCoreSemver(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral(R"((\d+)\.(\d+)(?:\.(\d+))?)"));
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    bool majorOk = false;
    bool minorOk = false;
    bool patchOk = false;
    CoreSemver version;
    version.major = match.captured(1).toLongLong(&majorOk);
    version.minor = match.captured(2).toLongLong(&minorOk);
    if (!majorOk || !minorOk)
        return std::nullopt;
    const QString patch = match.captured(3);
    version.patch = patch.isEmpty() ? 0 : patch.toLongLong(&patchOk);
    // An absent patch leaves patchOk false too, so "1.8" gives 1.8.0, and a patch too large for 64
    // bits also ends as 0.
    if (!patchOk)
        version.patch = 0;
    return version;
}
