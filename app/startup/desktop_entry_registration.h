#pragma once

#include <QCoroTask>
#include <QString>

class ProcessRunner;

// The "dovedur:" scheme on a Linux desktop is owned by the desktop entry tarn-vpn.desktop. The
// package ships one for its own executable; a start from anywhere else (a build tree, an
// unpacked copy) writes a per-user entry that points at itself. The user's choice of default
// handlers (mimeapps.list) is never touched.

inline const QString kDesktopEntryName = QStringLiteral("tarn-vpn.desktop");
inline const QString kPackagedExecutable = QStringLiteral("/usr/lib/tarn-vpn/tarn_vpn");

// The per-user entry for the executable: its path quoted and escaped so that any file name
// reaches the launcher as that one word, and the link as the one argument after it.
QString userDesktopEntry(const QString& executablePath);

// The per-user applications folder: $XDG_DATA_HOME/applications, or
// ~/.local/share/applications.
QString userApplicationsDir();

// Writes the entry into applicationsDir when the executable is not the packaged one, or
// removes an entry written there before when it is (it would shadow the packaged one), then
// lets update-desktop-database index that folder, at most 10 s. Never fails; a failure leaves
// one warning.
QCoro::Task<> registerDesktopEntry(ProcessRunner& runner, QString executablePath, QString applicationsDir,
    QString packagedExecutable = kPackagedExecutable);
