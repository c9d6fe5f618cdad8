#include "program_copy.h"

#include "real_core.h"

#include <QFile>

#include <gtest/gtest.h>

void copyProgram(const QString& binDir)
{
    const std::pair<QString, QString> files[] = {
        { QStringLiteral(TARNCTL_PATH), QStringLiteral("tarnctl") },
        { *realcore::path(), QStringLiteral("tarn-core") },
        { QStringLiteral(TARN_NETCLEAN_PATH), QStringLiteral("tarn-netclean") },
        { QStringLiteral(TARN_NETGUARD_PATH), QStringLiteral("tarn-netguard") },
    };
    for (const auto& [from, name] : files) {
        const QString to = binDir + u'/' + name;
        ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(realcore::installRuleSets(binDir));
}
