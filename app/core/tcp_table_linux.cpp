// The Linux side of the socket table: /proc/net/tcp and tcp6 name each socket's user and
// inode, and the process that holds an inode among its descriptors is the program behind it.
#ifndef _WIN32
#include "core/tcp_table.h"

#include <QDir>
#include <QFile>

#include <climits>

#include <unistd.h>

namespace {

// A table that cannot be opened adds no rows, so the other table's rows still count.
void appendTable(const QString& path, std::vector<TcpTableRow>& rows)
{
    QFile table(path);
    if (!table.open(QIODevice::ReadOnly))
        return;
    const std::vector<TcpTableRow> read = parseProcNetTcpTable(table.readAll());
    rows.insert(rows.end(), read.begin(), read.end());
}

QByteArray linkTarget(const QByteArray& path)
{
    char target[PATH_MAX];
    // readlink writes no terminating zero, so its result sets the length; a failure becomes an
    // empty array, which matches no wanted name.
    const ssize_t length = ::readlink(path.constData(), target, sizeof target);
    return length <= 0 ? QByteArray() : QByteArray(target, length);
}

} // namespace

std::vector<TcpTableRow> readTcpTable()
{
    std::vector<TcpTableRow> rows;
    appendTable(QStringLiteral("/proc/net/tcp"), rows);
    appendTable(QStringLiteral("/proc/net/tcp6"), rows);
    return rows;
}

std::optional<qint64> socketHolder(
    const QList<quint64>& nodes, const std::function<bool(const QString& processDir)>& consider)
{
    QList<QByteArray> wanted;
    // The kernel shows a socket descriptor as a link whose text holds the inode: 4711 is sought as
    // "socket:[4711]".
    for (const quint64 node : nodes)
        wanted << "socket:[" + QByteArray::number(node) + ']';
    if (wanted.isEmpty())
        return std::nullopt;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // /proc also holds entries that are no process, such as "self" and "net"; only numeric
        // names pass.
        if (!isPid)
            continue;
        const QString dir = proc.filePath(entry);
        if (!consider(dir))
            continue;
        const QByteArray fdDir = QFile::encodeName(dir + QStringLiteral("/fd"));
        // Without QDir::System the listing would leave out the links to sockets. A directory this
        // user may not read lists as empty, so its process is passed over.
        for (const QString& fd : QDir(dir + QStringLiteral("/fd"))
                                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (wanted.contains(linkTarget(fdDir + '/' + QFile::encodeName(fd))))
                return pid;
        }
    }
    return std::nullopt;
}
#endif
