#include "core/port_listener.h"

#include "core/tcp_table.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on
#endif

namespace {

// The addresses whose listener takes 127.0.0.1:port: itself, and every address of either
// family (an IPv6 socket open to IPv4 too), or 127.0.0.1 written as IPv6.
bool takesLoopback(const QHostAddress& address)
{
    static const QHostAddress accepted[] = {
        QHostAddress(QHostAddress::LocalHost),
        QHostAddress(QHostAddress::AnyIPv4),
        QHostAddress(QHostAddress::AnyIPv6),
        QHostAddress(QStringLiteral("::ffff:127.0.0.1")),
    };
    return std::find(std::begin(accepted), std::end(accepted), address) != std::end(accepted);
}

#ifdef _WIN32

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

// The table names the listener's process.
PortListener ownerOf(const std::vector<TcpTableRow>& listeners)
{
    const auto pid = DWORD(listeners.front().owner);
    return PortListener { qint64(pid), programOf(pid) };
}

#else

// The process holding one of the sockets, by its open descriptors; unnamed when it may not be
// looked into.
PortListener ownerOf(const std::vector<TcpTableRow>& listeners)
{
    QList<quint64> nodes;
    for (const TcpTableRow& row : listeners)
        nodes << row.node;
    const auto pid = socketHolder(nodes, [](const QString&) { return true; });
    if (!pid)
        return PortListener {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(*pid));
    const QString name
        = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
    return PortListener { *pid, name };
}

#endif

} // namespace

std::optional<PortListener> loopbackListener(int port)
{
    std::vector<TcpTableRow> listeners;
    for (const TcpTableRow& row : readTcpTable()) {
        if (row.listening && row.localPort == port && takesLoopback(row.local))
            listeners.push_back(row);
    }
    if (listeners.empty())
        return std::nullopt;
    return ownerOf(listeners);
}
