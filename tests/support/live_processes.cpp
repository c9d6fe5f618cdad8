/*
 * Walks /proc and compares the link target of each process's executable with the path.
 */
#include "live_processes.h"

#include <QDir>
#include <QFile>

QList<pid_t> liveProcessesOf(const QString& executable)
{
    QList<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const pid_t pid = entry.toInt();
        // Entries that are not numbers, such as "self", convert to 0 and drop out.
        if (pid <= 0 || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != executable)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z "))
            pids << pid;
    }
    return pids;
}
