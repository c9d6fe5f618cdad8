#include "service/support_logs.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/failure_text.h"
#include "core/local_time.h"
#include "core/log_categories.h"
#include "core/zip_writer.h"
#include "engine/core_contract.h"
#include "model/pro_settings.h"
#include "service/config_masking.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include <vector>

namespace {

// The file's last `limit` bytes, or nothing when it cannot be read.
std::optional<QByteArray> readTail(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size > limit && !file.seek(size - limit))
        return std::nullopt;
    return file.read(limit);
}

QString fileIn(const QString& dir, const char* name)
{
    return QDir(dir).filePath(QString::fromLatin1(name));
}

QByteArray configurationEntry(const std::optional<QByteArray>& text, QStringList& secrets)
{
    if (!text)
        return {};
    const std::optional<Json> parsed = json::parse(text->toStdString());
    if (!parsed)
        return QByteArrayLiteral("(the configuration is not JSON and is left out)\n");
    MaskedConfiguration masked = maskConfiguration(*parsed);
    secrets = std::move(masked.secrets);
    return QByteArray::fromStdString(masked.configuration.dump(2)) + '\n';
}

QString togglesLine(const Preferences& preferences)
{
    try {
        return QString::fromStdString(json::compact(ProSettings::load(preferences).toJson()));
    } catch (...) {
        return QStringLiteral("(unreadable: %1)").arg(failureText());
    }
}

// Whole: the file never grows past 2 MiB.
constexpr qint64 kDecisionLogLimit = qint64(1) << 31;

} // namespace

SupportLogs::SupportLogs(SupportLogsDeps deps)
    : m_deps(std::move(deps))
{
}

std::optional<QString> SupportLogs::writeArchive() const
{
    const Instant now = m_deps.clock.now();
    const QString dir = m_deps.dataDir;

    QStringList secrets;
    const QByteArray configuration = configurationEntry(
        readTail(fileIn(dir, corecontract::kConfigFileName), kDecisionLogLimit), secrets);
    const std::optional<QByteArray> decisions = readTail(fileIn(dir, DebugLog::kFileName), kDecisionLogLimit);
    const std::optional<QByteArray> coreLog
        = readTail(fileIn(dir, corecontract::kCoreLogFileName), kCoreLogTail);

    const QString about
        = QStringLiteral("Version: %1\nSystem: %2\nToggles: %3\nWritten: %4\n")
              .arg(m_deps.version, m_deps.system, togglesLine(m_deps.preferences), localIsoTime(now));
    std::vector<ZipEntry> entries { { QString::fromLatin1(kAboutName), about.toUtf8() } };
    if (decisions)
        entries.push_back({ QString::fromLatin1(DebugLog::kFileName), withoutSecrets(*decisions, secrets) });
    if (coreLog)
        entries.push_back(
            { QString::fromLatin1(corecontract::kCoreLogFileName), withoutSecrets(*coreLog, secrets) });
    if (!configuration.isEmpty())
        entries.push_back({ QString::fromLatin1(corecontract::kConfigFileName), configuration });

    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    const QString name = QString::fromLatin1(kArchivePrefix)
        + stamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".zip");
    const QString path = QDir(m_deps.outputDir).filePath(name);

    if (!QDir().mkpath(m_deps.outputDir)) {
        qCWarning(lcUi).noquote() << "writing the logs archive failed: cannot make the folder"
                                  << m_deps.outputDir;
        return std::nullopt;
    }
    QSaveFile file(path);
    const bool written
        = file.open(QIODevice::WriteOnly) && file.write(zipArchive(entries, stamp)) >= 0 && file.commit();
    if (!written) {
        qCWarning(lcUi).noquote() << "writing the logs archive" << path << "failed:" << file.errorString();
        return std::nullopt;
    }
    return path;
}

QString programVersion()
{
    return QStringLiteral(TARN_VERSION);
}

QString systemDescription()
{
    return QStringLiteral("%1 (%2 %3, %4)")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
            QSysInfo::currentCpuArchitecture());
}
