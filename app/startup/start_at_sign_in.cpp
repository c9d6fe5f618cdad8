#include "startup/start_at_sign_in.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/process_runner.h"
#include "core/product.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kSchtasks = QStringLiteral("schtasks");

// Inside the double quotes of an Exec value these four stand for themselves only after a
// backslash; the value itself then doubles every backslash, and "%" starts a field code.
QString quotedForExec(const QString& path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QStringLiteral("\\\\");
        if (c == u'\\' || c == u'%')
            quoted += c;
        quoted += c;
    }
    return quoted + u'"';
}

} // namespace

bool startsHidden(const QStringList& arguments, bool trayShowing)
{
    return trayShowing && arguments.contains(kSignInArgument);
}

ScheduledTaskSignInStart::ScheduledTaskSignInStart(
    ProcessRunner& processes, QString executablePath, QString taskName, QString user)
    : m_processes(processes)
    , m_executablePath(std::move(executablePath))
    , m_taskName(std::move(taskName))
    , m_user(std::move(user))
{
}

QCoro::Task<bool> ScheduledTaskSignInStart::schtasks(QStringList arguments, const char* what)
{
    try {
        const ProcessResult result = co_await m_processes.run(kSchtasks, arguments, kLimit, OnTimeout::Kill);
        if (result.finished && result.exitCode == 0)
            co_return true;
        qCWarning(lcStartup).noquote()
            << what << "the sign-in task" << m_taskName << "failed:"
            << (result.finished ? QStringLiteral("exit code %1").arg(result.exitCode)
                                : QStringLiteral("no answer within the limit"))
            << QString::fromLocal8Bit(result.standardError).trimmed();
    } catch (...) {
        qCWarning(lcStartup).noquote() << what << "the sign-in task failed:" << failureText();
    }
    co_return false;
}

QCoro::Task<bool> ScheduledTaskSignInStart::registered()
{
    // Exit code 1 is the usual answer of a machine without the task: no warning is worth it.
    try {
        const QStringList arguments { QStringLiteral("/Query"), QStringLiteral("/TN"), m_taskName };
        const ProcessResult result = co_await m_processes.run(kSchtasks, arguments, kLimit, OnTimeout::Kill);
        co_return result.finished&& result.exitCode == 0;
    } catch (...) {
        qCWarning(lcStartup).noquote() << "asking for the sign-in task failed:" << failureText();
    }
    co_return false;
}

QCoro::Task<bool> ScheduledTaskSignInStart::setRegistered(bool on)
{
    if (!on) {
        const QStringList arguments { QStringLiteral("/Delete"), QStringLiteral("/TN"), m_taskName,
            QStringLiteral("/F") };
        const bool deleted = co_await schtasks(arguments, "deleting");
        // A task that is not there any more is what was asked for.
        if (deleted)
            co_return true;
        const bool stillThere = co_await registered();
        co_return !stillThere;
    }
    // The task's command is one text that Task Scheduler splits as a command line: the path in
    // quotes, so that a folder with spaces stays one word.
    const QString command = u'"' + m_executablePath + QStringLiteral("\" ") + kSignInArgument;
    // /IT: only while the user is signed in, in the user's own session, so that the tray icon
    // shows there; /RU with /IT needs no password.
    const QStringList arguments { QStringLiteral("/Create"), QStringLiteral("/TN"), m_taskName,
        QStringLiteral("/TR"), command, QStringLiteral("/SC"), QStringLiteral("ONLOGON"),
        QStringLiteral("/RU"), m_user, QStringLiteral("/IT"), QStringLiteral("/RL"),
        QStringLiteral("HIGHEST"), QStringLiteral("/F") };
    co_return co_await schtasks(arguments, "creating");
}

XdgAutostartSignInStart::XdgAutostartSignInStart(QString executablePath, QString autostartDir)
    : m_executablePath(std::move(executablePath))
    , m_autostartDir(std::move(autostartDir))
{
}

QString XdgAutostartSignInStart::entryPath() const
{
    return QDir(m_autostartDir).filePath(kEntryName);
}

QCoro::Task<bool> XdgAutostartSignInStart::registered()
{
    co_return QFileInfo::exists(entryPath());
}

QCoro::Task<bool> XdgAutostartSignInStart::setRegistered(bool on)
{
    const QString path = entryPath();
    if (!on) {
        if (!QFile::exists(path) || QFile::remove(path))
            co_return true;
        qCWarning(lcStartup).noquote() << "removing the autostart entry" << path << "failed";
        co_return false;
    }
    QSaveFile file(path);
    const bool written = QDir().mkpath(m_autostartDir) && file.open(QIODevice::WriteOnly)
        && file.write(autostartEntry(m_executablePath).toUtf8()) >= 0 && file.commit();
    if (!written)
        qCWarning(lcStartup).noquote()
            << "writing the autostart entry" << path << "failed:" << file.errorString();
    co_return written;
}

QString userAutostartDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart");
}

QString autostartEntry(const QString& executablePath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2 %3\n"
                          "Icon=tarn-vpn\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(product::kName, quotedForExec(executablePath), kSignInArgument);
}

std::unique_ptr<SignInStart> makeSystemSignInStart(ProcessRunner& processes)
{
    const QString executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
#ifdef _WIN32
    const QString name = qEnvironmentVariable("USERNAME");
    const QString domain = qEnvironmentVariable("USERDOMAIN");
    const QString user = domain.isEmpty() ? name : domain + u'\\' + name;
    return std::make_unique<ScheduledTaskSignInStart>(
        processes, executable, product::kName + QStringLiteral(" (") + name + u')', user);
#else
    Q_UNUSED(processes)
    return std::make_unique<XdgAutostartSignInStart>(executable, userAutostartDir());
#endif
}
