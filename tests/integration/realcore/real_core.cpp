/*
 * Finds the real core and runs it for the tests. path() picks the executable, run() starts it and
 * collects its merged output and exit code, and connectEnvironment() supplies the variables for
 * callers that want them.
 */
#include "real_core.h"

#include "engine/core_contract.h"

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

} // namespace realcore
