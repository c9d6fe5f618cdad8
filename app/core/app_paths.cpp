#include "core/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TARN VPN"));
    QCoreApplication::setApplicationName(QStringLiteral("TARN VPN"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARN_VERSION));
}

QString appSupportDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}

QString executableDir()
{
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
