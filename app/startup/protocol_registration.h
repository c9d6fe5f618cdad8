#pragma once

#include <QCoroTask>
#include <QString>

class ProcessRunner;

// The "reg" argument lists that register the "dovedur:" scheme for the current user,
// pointing at the executable (a native path), in the order they must run.
QList<QStringList> protocolRegistrationCommands(const QString& executablePath);

// Runs the four "reg" commands one after the other, each within the tools' limit (a hung one
// is killed with one warning and the next runs). Exit codes are not looked at; a command that
// cannot be started ends the registration quietly. Never fails.
QCoro::Task<> registerWindowsProtocol(ProcessRunner& runner, QString executablePath);
