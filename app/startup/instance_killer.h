#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class ProcessRunner;

// The PowerShell argument list that force-stops every process named like the executable
// (its file name without ".exe", in any letter case of the extension) except ownPid. The name
// sits in a single-quoted PowerShell string with its quote characters doubled, so a quote in
// a file name can only ever be part of the name.
QStringList killOtherInstancesArguments(const QString& executablePath, qint64 ownPid);

// Runs that command through "powershell" and waits for it at most 10 s; output, exit code
// and every failure are ignored.
QCoro::Task<> killOtherInstances(ProcessRunner& runner, QString executablePath, qint64 ownPid);
