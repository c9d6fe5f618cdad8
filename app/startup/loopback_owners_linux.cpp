// The Linux side of LoopbackOwners: the socket table names each socket's user and inode, and
// the process that holds a listener's inode among its descriptors is the program behind it.
#ifndef _WIN32
#include "startup/loopback_owners.h"

#include <QFile>

#include <unistd.h>

namespace {

// A program replaced on disk while it runs (a package upgrade) is still the same program.
QString withoutDeletedMark(QString path)
{
    const QString mark = QStringLiteral(" (deleted)");
    if (path.size() > mark.size() && path.endsWith(mark))
        path.chop(mark.size());
    return path;
}

QString executableOf(const QString& processDir)
{
    return withoutDeletedMark(QFile::symLinkTarget(processDir + QStringLiteral("/exe")));
}

// Whether a process that runs one of our programs holds the socket with this inode. Only
// processes of our programs are looked into, so the scan stays short.
bool heldByOurProgram(quint64 node)
{
    const QString ownExecutable = executableOf(QStringLiteral("/proc/self"));
    if (ownExecutable.isEmpty())
        return false;
    return socketHolder({ node }, [&](const QString& processDir) {
        return isOurProgramImage(executableOf(processDir), ownExecutable);
    }).has_value();
}

} // namespace

bool LoopbackOwners::peerIsOurUser(quint16 peerPort, quint16 localPort) const
{
    const Socket* peer = find(peerPort, localPort, false);
    return peer && peer->owner == quint64(::geteuid());
}

bool LoopbackOwners::listenerIsOurProgram(quint16 port) const
{
    const Socket* listener = find(port, 0, true);
    return listener && listener->owner == quint64(::geteuid()) && listener->node != 0
        && heldByOurProgram(listener->node);
}
#endif
