/*
 * Builds the core's path and command line from fixed names.
 */
#include "engine/core_contract.h"

#include <QDir>

namespace corecontract {

QString corePath(const QString& binDir)
{
    // filePath only joins the names; it does not check that the file exists.
    return QDir(binDir).filePath(QString::fromLatin1(kCoreFileName));
}

QStringList coreArguments(const QString& configPath)
{
    return { QStringLiteral("run"), QStringLiteral("-c"), configPath };
}

} // namespace corecontract
