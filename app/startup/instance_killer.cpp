/*
 * Ends processes of the same name by building a PowerShell pipeline as text and running it. The
 * executable path is cut down to a process name, its quotes are doubled, and the result is placed
 * between single quotes in the command. The pipeline filters out the own pid before Stop-Process
 * gets to it, and a failed run ends in a log line.
 */
#include "startup/instance_killer.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/process_runner.h"
#include "startup/instance_constants.h"

#include <algorithm>

namespace {

// PowerShell ends a single-quoted string at any of these, and reads each doubled as one.
bool isPowerShellSingleQuote(QChar c)
{
    return c == u'\'' || c == u'\u2018' || c == u'\u2019' || c == u'\u201A' || c == u'\u201B';
}

QString singleQuotedContent(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    // Each quote is appended twice, so a file named it's becomes it''s, which PowerShell reads
    // back as it's.
    for (const QChar c : text) {
        escaped += c;
        if (isPowerShellSingleQuote(c))
            escaped += c;
    }
    return escaped;
}

// Get-Process expects names without the extension: C:\apps\Foo.EXE gives Foo. With no separator
// both searches return -1, and mid(0) keeps the whole text.
QString processName(const QString& executablePath)
{
    // Either separator: Qt hands out forward slashes, Windows itself backslashes.
    QString name = executablePath.mid(
        std::max(executablePath.lastIndexOf(u'/'), executablePath.lastIndexOf(u'\\')) + 1);
    if (name.toLower().endsWith(QLatin1String(".exe")))
        name.chop(4);
    return name;
}

} // namespace

QStringList killOtherInstancesArguments(const QString& executablePath, qint64 ownPid)
{
    const QString command = QStringLiteral("Get-Process -Name '")
        + singleQuotedContent(processName(executablePath))
        + QStringLiteral("' -ErrorAction SilentlyContinue | Where-Object { $_.Id -ne ")
        + QString::number(ownPid)
        + QStringLiteral(
            " } | ForEach-Object { Stop-Process -Id $_.Id -Force -ErrorAction SilentlyContinue }");
    return { QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
        QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-Command"), command };
}

QCoro::Task<> killOtherInstances(ProcessRunner& runner, QString executablePath, qint64 ownPid)
{
    try {
        const QStringList arguments = killOtherInstancesArguments(executablePath, ownPid);
        co_await runner.run(QStringLiteral("powershell"), arguments,
            std::chrono::duration_cast<std::chrono::milliseconds>(instance::kKillLimit));
    } catch (...) {
        // Best effort: a missing PowerShell or a hanging command changes nothing here.
        qCWarning(lcStartup).noquote() << "ending the other instances failed:" << failureText();
    }
}
