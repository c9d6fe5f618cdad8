// The Linux side of LoopbackOwners: /proc/net/tcp names each socket's user and inode, and the
// process that holds a listener's inode among its descriptors is the program behind it.
#ifndef _WIN32
#include "startup/loopback_owners.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <string>

#include <unistd.h>

namespace {

std::string linkTarget(const QString& path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.toLocal8Bit().constData(), target, sizeof target);
    return length <= 0 ? std::string() : std::string(target, std::size_t(length));
}

// A program replaced on disk while it runs (a package upgrade) is still the same program.
std::string withoutDeletedMark(std::string path)
{
    const std::string mark = " (deleted)";
    if (path.size() > mark.size() && path.ends_with(mark))
        path.resize(path.size() - mark.size());
    return path;
}

// Whether a process that runs one of our programs holds the socket with this inode. Only
// processes of our programs are looked into, so the scan stays short.
bool heldByOurProgram(quint64 node)
{
    const std::string ownExecutable = withoutDeletedMark(linkTarget(QStringLiteral("/proc/self/exe")));
    if (ownExecutable.empty())
        return false;
    const std::string wanted = "socket:[" + std::to_string(node) + "]";
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toULongLong(&numeric);
        if (!numeric)
            continue;
        const QString dir = QStringLiteral("/proc/") + pid;
        const std::string executable = withoutDeletedMark(linkTarget(dir + QStringLiteral("/exe")));
        if (!isOurProgramImage(QString::fromStdString(executable), QString::fromStdString(ownExecutable)))
            continue;
        const QDir descriptors(dir + QStringLiteral("/fd"));
        for (const QString& fd : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (linkTarget(descriptors.filePath(fd)) == wanted)
                return true;
        }
    }
    return false;
}

} // namespace

LoopbackOwners LoopbackOwners::now()
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return LoopbackOwners({});
    return LoopbackOwners(parseProcNetTcp(table.readAll()));
}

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
