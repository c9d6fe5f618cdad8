#pragma once

#ifndef _WIN32

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>

#include <sys/types.h>

class Clock;

// The other running copies of this program that belong to the user and were started at least
// startedAtLeast before ownPid: every process under procRoot whose executable is
// executablePath (also when an upgrade has replaced the file since it started) and whose real
// user is uid. A copy started later, or about when this one did, is a start handing its link
// over, and is left alone. Processes that vanish during the scan are skipped.
QList<pid_t> otherInstances(const QString& procRoot, const QString& executablePath, pid_t ownPid, uid_t uid,
    std::chrono::milliseconds startedAtLeast);

// Asks each of them to end (SIGTERM: it restores the network as at a sign-out) and ends the
// ones still there after `wait` with SIGKILL. The processes are held by pidfd from the scan
// on, so a pid reused meanwhile is never signalled. Never fails.
QCoro::Task<> endOtherInstances(Clock& clock, QString executablePath, pid_t ownPid,
    std::chrono::milliseconds wait, std::chrono::milliseconds startedAtLeast);

#endif
