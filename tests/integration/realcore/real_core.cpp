#include "real_core.h"

#include "engine/core_contract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace realcore {

std::optional<QString> path()
{
    QString candidate = qEnvironmentVariable("TARN_REAL_CORE");
    if (candidate.isEmpty())
        candidate = QStringLiteral(TARN_REAL_CORE_DEFAULT);
    const QFileInfo file(candidate);
    // A directory can carry the executable bit too, so both checks are needed.
    if (!file.isFile() || !file.isExecutable())
        return std::nullopt;
    // Absolute, because run() starts the core in another working directory.
    return file.absoluteFilePath();
}

QString missingReason()
{
    return QStringLiteral("skipped: the real core was not built (scripts/core failed or was not run; "
                          "looked at $TARN_REAL_CORE and %1)")
        .arg(QStringLiteral(TARN_REAL_CORE_DEFAULT));
}

Run run(const QStringList& arguments, const QString& workingDirectory, const QProcessEnvironment& environment,
    int limitMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    process.start(path().value_or(QString()), arguments);
    Run result;
    result.finished = process.waitForFinished(limitMs);
    if (!result.finished) {
        // Waiting after the kill lets the process end before its output and exit status are read.
        process.kill();
        process.waitForFinished(5000);
    }
    result.output = process.readAll();
    // A core that crashed or was killed has no meaningful exit code, so it reports -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QProcessEnvironment connectEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // insert replaces a value the calling shell may already have set.
    for (const auto& [name, value] : corecontract::kCoreEnvironment)
        environment.insert(QString::fromUtf8(name.data(), qsizetype(name.size())),
            QString::fromUtf8(value.data(), qsizetype(value.size())));
    return environment;
}

bool installRuleSets(const QString& programDir)
{
    const QString rules = QFileInfo(QStringLiteral(TARNCTL_PATH)).dir().relativeFilePath(TARN_RULESET_DIR);
    const QString target = QDir(programDir).filePath(rules);
    if (!QDir().mkpath(target))
        return false;
    for (const QString& file :
        QDir(QStringLiteral(TARN_RULESET_DIR)).entryList({ QStringLiteral("*.srs") })) {
        if (!QFile::copy(QStringLiteral(TARN_RULESET_DIR "/") + file, target + u'/' + file))
            return false;
    }
    return true;
}

} // namespace realcore
