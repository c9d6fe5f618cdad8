#include "ui/privilege_text.h"

#include "ui/home_texts.h"

#include <QRegularExpression>

namespace {

// The path as one shell word: as it is when it holds only characters no shell treats specially,
// else in single quotes (a quote inside closed, escaped and reopened).
QString shellWord(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:@%=,-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

QString corePrivilegeText(const CorePrivilegeGap& gap)
{
    switch (gap.kind) {
    case CorePrivilegeGap::Kind::NosuidMount:
        return hometext::kNosuidMount + shellWord(gap.mountPoint);
    case CorePrivilegeGap::Kind::NoCapability:
        break;
    }
    return hometext::kNoCapability + shellWord(gap.corePath);
}
