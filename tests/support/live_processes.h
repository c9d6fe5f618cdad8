#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// Processes still running (zombies left out) whose executable is the file at that path, found
// through /proc: how a test sees which of the cores it started are alive.
QList<pid_t> liveProcessesOf(const QString& executable);
