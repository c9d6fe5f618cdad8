#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// The system's table of TCP sockets, read without opening a socket: Linux's /proc/net/tcp
// and tcp6, Windows's extended TCP table (IPv4). Who asks filters what it needs.
struct TcpTableRow {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress remote;
    quint16 remotePort = 0;
    bool listening = false;
    // Closed, waiting out the last packets: it belongs to no process any more (Linux prints
    // such a socket as root's).
    bool timeWait = false;
    quint64 owner = 0; // the socket's user id on Linux, its process id on Windows
    quint64 node = 0; // the socket's inode on Linux; 0 on Windows
    bool operator==(const TcpTableRow&) const = default;
};

// The table at this moment; empty when it cannot be read.
std::vector<TcpTableRow> readTcpTable();

// The rows of one of Linux's /proc/net/tcp or tcp6 tables (lines that do not parse are left
// out).
std::vector<TcpTableRow> parseProcNetTcpTable(QByteArrayView table);

#ifndef _WIN32
// The process that holds one of the sockets with these inodes among its descriptors, looked
// for only in the processes `consider` accepts (given its /proc directory, so a caller that
// knows whose socket it wants keeps the scan short); nothing when none does.
std::optional<qint64> socketHolder(
    const QList<quint64>& nodes, const std::function<bool(const QString& processDir)>& consider);
#endif
