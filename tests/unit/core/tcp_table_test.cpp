/*
 * Checks how TCP sockets are read from the Linux kernel's tables and how a port's listener is
 * found. The first test feeds the parser fixed text, so its result does not depend on the machine.
 * The second opens real listeners in this process and expects the lookup to name the process
 * itself.
 */
#include "core/port_listener.h"
#include "core/tcp_table.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

TEST(TcpTable, ReadsBothFamiliesOfTheKernelsTables)
{
    const QByteArray table
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
          "   0: 0100007F:BA30 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4711 1 "
          "0 100 0 0 10 0\n"
          "   1: 0100007F:C351 0100007F:BA30 06 00000000:00000000 03:00000D12 00000000     0        0 0 3\n"
          "   2: 0000000000000000FFFF00000100007F:1F90 00000000000000000000000000000000:0000 0A "
          "00000000:00000000 00:00000000 00000000  1001        0 4712 1\n"
          "   3: 00000000000000000000000001000000:0016 00000000000000000000000000000000:0000 0A "
          "00000000:00000000 00:00000000 00000000     0        0 17 1\n"
          "   4: 0100007F:XYZW 0100007F:BA30 01 00000000:00000000 00:00000000 00000000  1000        0 4717 "
          "1\n"
          "   5: 0100007F0:BA30 0100007F:BA31 01 00000000:00000000 00:00000000 00000000  1000        0 4718 "
          "1\n"
          "garbage\n";
    const QHostAddress any4(QHostAddress::AnyIPv4);
    const QHostAddress any6(QHostAddress::AnyIPv6);
    const QHostAddress loopback(QHostAddress::LocalHost);
    // Fields not named here are compared at their defaults, such as the owner of the ::1 row,
    // whose uid column is 0. The order must match the table's.
    const std::vector<TcpTableRow> expected {
        { .local = loopback,
            .localPort = 47664,
            .remote = any4,
            .listening = true,
            .owner = 1000,
            .node = 4711 },
        { .local = loopback, .localPort = 50001, .remote = loopback, .remotePort = 47664, .timeWait = true },
        { .local = QHostAddress("::ffff:127.0.0.1"),
            .localPort = 8080,
            .remote = any6,
            .listening = true,
            .owner = 1001,
            .node = 4712 },
        { .local = QHostAddress::LocalHostIPv6,
            .localPort = 22,
            .remote = any6,
            .listening = true,
            .node = 17 },
    };
    // Left out: a port that is not hex, an address of nine digits, a line of no table.
    EXPECT_EQ(parseProcNetTcpTable(table), expected);
}

// Real listeners of this process: who holds the port, at each address that takes 127.0.0.1.
TEST(PortListener, NamesThisProcessAsTheListenerOfItsOwnPorts)
{
    // Linux keeps at most 15 characters of a process name, so a program called
    // tcp_table_unit_tests would be known as tcp_table_unit_.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
    for (const QHostAddress& address :
        { QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::AnyIPv4),
            QHostAddress(QHostAddress::AnyIPv6), QHostAddress(QHostAddress::Any) }) {
        SCOPED_TRACE(address.toString().toStdString());
        QTcpServer server;
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The skip leaves the whole test, not just this address.
        if (!server.listen(address, 0))
            GTEST_SKIP() << "no " << address.toString().toStdString() << " here";
        const auto listener = loopbackListener(server.serverPort());
        // Asserted, not just expected, because the next lines dereference the result.
        ASSERT_TRUE(listener);
        EXPECT_EQ(listener->pid, QCoreApplication::applicationPid());
        EXPECT_EQ(listener->program, program) << "the kernel's name of the process";
        server.close();
        EXPECT_FALSE(loopbackListener(server.serverPort())) << "nobody listens any more";
    }
    // A listener really exists on this port, so the empty answer must come from its address and
    // not from an unused port.
    QTcpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHostIPv6, 0));
    EXPECT_FALSE(loopbackListener(elsewhere.serverPort())) << "::1 does not take 127.0.0.1";
}

} // namespace
