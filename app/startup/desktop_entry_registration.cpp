#include "startup/desktop_entry_registration.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "core/process_runner.h"
#include "core/product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

using namespace std::chrono_literals;

constexpr auto kIndexLimit = 10s;

// Inside the double quotes of an Exec value these four stand for themselves only after a
// backslash; the value itself then doubles every backslash, and "%" starts a field code.
QString quotedExecutable(const QString& path)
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

bool isSameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

void writeEntry(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace

QString userDesktopEntry(const QString& executablePath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2 %u\n"
                          "Icon=tarn-vpn\n"
                          "Terminal=false\n"
                          "Categories=Network;\n"
                          "MimeType=x-scheme-handler/%3;\n"
                          "StartupWMClass=tarn_vpn\n")
        .arg(product::kName, quotedExecutable(executablePath), product::kDeepLinkScheme.chopped(1));
}

QString userApplicationsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/applications");
}

QCoro::Task<> registerDesktopEntry(
    ProcessRunner& runner, QString executablePath, QString applicationsDir, QString packagedExecutable)
{
    try {
        const QString entryPath = applicationsDir + u'/' + kDesktopEntryName;
        if (!isSameFile(executablePath, packagedExecutable))
            writeEntry(entryPath, userDesktopEntry(executablePath));
        else if (!QFile::exists(entryPath) || !QFile::remove(entryPath))
            co_return;
        const QStringList arguments { applicationsDir };
        const ProcessResult indexed = co_await runner.run(
            QStringLiteral("update-desktop-database"), arguments, kIndexLimit, OnTimeout::Kill);
        if (!indexed.finished || indexed.exitCode != 0)
            qCWarning(lcStartup).noquote() << "indexing the desktop entries of" << applicationsDir
                                           << "failed:" << QString::fromUtf8(indexed.standardError).trimmed();
    } catch (...) {
        // Without the entry a clicked link does not reach the program; it runs on regardless.
        qCWarning(lcStartup).noquote() << "registering the link scheme failed:" << failureText();
    }
}
