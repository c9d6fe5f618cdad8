// The Windows side of the socket table: the extended TCP table names each socket's process.
#ifdef _WIN32
#include "core/tcp_table.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

std::vector<TcpTableRow> readTcpTable()
{
    std::vector<BYTE> buffer;
    DWORD size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        result = GetExtendedTcpTable(
            buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    }
    if (result != NO_ERROR)
        return {};
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    std::vector<TcpTableRow> rows;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        const bool listening = row.dwState == MIB_TCP_STATE_LISTEN;
        rows.push_back(TcpTableRow {
            .local = QHostAddress(quint32(ntohl(row.dwLocalAddr))),
            .localPort = ntohs(u_short(row.dwLocalPort)),
            .remote = QHostAddress(quint32(ntohl(row.dwRemoteAddr))),
            // A listener's remote port is whatever the table left there.
            .remotePort = listening ? quint16(0) : ntohs(u_short(row.dwRemotePort)),
            .listening = listening,
            .timeWait = row.dwState == MIB_TCP_STATE_TIME_WAIT,
            .owner = row.dwOwningPid,
        });
    }
    return rows;
}
#endif
