#pragma once

#include "ui/home_ports.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class ProcessRunner;

// The argument the sign-in start gives the program: it then starts with the window hidden and
// only the tray icon showing.
inline const QString kSignInArgument = QStringLiteral("--autostart");

// A start at sign-in keeps the window hidden, in the tray; without a notification area to
// bring it back from, it shows as any other start does.
bool startsHidden(const QStringList& arguments, bool trayShowing);

// Windows. The program runs elevated, and a "Run" registry value cannot start an elevated
// program (the start fails without a word), so the start is a Task Scheduler task at the
// user's sign-in with the highest run level, created, asked for and deleted by `schtasks`.
class ScheduledTaskSignInStart final : public SignInStart {
public:
    static constexpr std::chrono::seconds kLimit { 15 };

    // taskName is the user's own (several users of one machine each have theirs); user is the
    // account the task runs as, "DOMAIN\name".
    ScheduledTaskSignInStart(
        ProcessRunner& processes, QString executablePath, QString taskName, QString user);

    QCoro::Task<bool> registered() override;
    QCoro::Task<bool> setRegistered(bool on) override;

private:
    // True when schtasks ran to its end within the limit and answered 0; a failure leaves one
    // warning.
    QCoro::Task<bool> schtasks(QStringList arguments, const char* what);

    ProcessRunner& m_processes;
    QString m_executablePath;
    QString m_taskName;
    QString m_user;
};

// Linux and other XDG desktops: an autostart desktop entry in the user's autostart folder.
class XdgAutostartSignInStart final : public SignInStart {
public:
    inline static const QString kEntryName = QStringLiteral("tarn-vpn-autostart.desktop");

    XdgAutostartSignInStart(QString executablePath, QString autostartDir);

    QCoro::Task<bool> registered() override;
    QCoro::Task<bool> setRegistered(bool on) override;

    QString entryPath() const;

private:
    QString m_executablePath;
    QString m_autostartDir;
};

// The user's autostart folder: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
QString userAutostartDir();

// The text of the autostart entry for the executable.
QString autostartEntry(const QString& executablePath);

// The one this system uses, for the running executable and the current user.
std::unique_ptr<SignInStart> makeSystemSignInStart(ProcessRunner& processes);
