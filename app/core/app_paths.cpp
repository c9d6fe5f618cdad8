/*
 * Sets the program's identity and derives its directories from that and from the executable's
 * location.
 */
#include "core/app_paths.h"

#include "core/product.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(product::kName);
    QCoreApplication::setApplicationName(product::kName);
    QCoreApplication::setApplicationVersion(QStringLiteral(TARN_VERSION));
}

QString appSupportDir()
{
    // AppDataLocation is built from the organisation and application names, so without
    // setApplicationIdentity this would name another directory.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}

QString executableDir()
{
    // Qt needs a live QCoreApplication for this, and so does assetsDir.
    return QCoreApplication::applicationDirPath();
}

QString assetsDir()
{
    return executableDir() + QStringLiteral("/data/" TARN_ASSET_DIR "/assets");
}

std::optional<QString> externalStorageDir()
{
    return std::nullopt;
}
