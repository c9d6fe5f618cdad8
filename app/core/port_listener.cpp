#include "core/port_listener.h"

#ifdef _WIN32

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <QFileInfo>

#include <vector>

namespace {

QString programOf(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    QString name;
    if (QueryFullProcessImageNameW(process, 0, path, &size))
        name = QFileInfo(QString::fromWCharArray(path, int(size))).fileName();
    CloseHandle(process);
    return name;
}

} // namespace

std::optional<PortListener> loopbackListener(int port)
{
    ULONG size = 0;
    std::vector<unsigned char> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the size query and the read: ask again a few times.
    for (int tries = 0; tries < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++tries) {
        buffer.resize(size);
        result = GetExtendedTcpTable(
            buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    }
    if (result != NO_ERROR)
        return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    const DWORD loopback = htonl(INADDR_LOOPBACK);
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        if (ntohs(u_short(row.dwLocalPort)) != port)
            continue;
        if (row.dwLocalAddr != loopback && row.dwLocalAddr != INADDR_ANY)
            continue;
        return PortListener { qint64(row.dwOwningPid), programOf(row.dwOwningPid) };
    }
    return std::nullopt;
}

#else

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

// The listening sockets' inodes for the port in one of /proc/net/tcp and tcp6, at the
// addresses that take 127.0.0.1:port.
QList<QByteArray> listeningInodes(const char* table, int port, const QList<QByteArray>& addresses)
{
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    constexpr char kListen[] = "0A";
    QList<QByteArray> inodes;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        if (fields.size() < 10 || fields[3] != kListen)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        if (local.size() == 2 && local[1] == portHex && addresses.contains(local[0]))
            inodes.append(fields[9]);
    }
    return inodes;
}

// The process holding one of the sockets, by its open descriptors.
std::optional<PortListener> ownerOf(const QList<QByteArray>& inodes)
{
    QList<QByteArray> links;
    for (const QByteArray& inode : inodes)
        links.append("socket:[" + inode + ']');
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QByteArray fdDir = QFile::encodeName(proc.filePath(entry + QStringLiteral("/fd")));
        for (const QString& fd :
            QDir(QString::fromLocal8Bit(fdDir)).entryList(QDir::AllEntries | QDir::System)) {
            char target[64];
            const QByteArray linkPath = fdDir + '/' + QFile::encodeName(fd);
            const ssize_t length = ::readlink(linkPath.constData(), target, sizeof target);
            if (length <= 0 || !links.contains(QByteArray(target, length)))
                continue;
            QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
            const QString name
                = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
            return PortListener { pid, name };
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PortListener> loopbackListener(int port)
{
    // Little-endian hex, as the kernel writes them: 127.0.0.1, 0.0.0.0; ::, ::ffff:127.0.0.1.
    const QList<QByteArray> inodes = listeningInodes("/proc/net/tcp", port, { "0100007F", "00000000" })
        + listeningInodes("/proc/net/tcp6", port,
            { "00000000000000000000000000000000", "0000000000000000FFFF00000100007F" });
    if (inodes.isEmpty())
        return std::nullopt;
    if (auto owner = ownerOf(inodes))
        return owner;
    return PortListener {};
}

#endif
