/*
 * Checks how the two ends of a loopback hand-off decide whom they are talking to. The lower layer
 * is tested on fixed data: a socket table in the kernel's text format is parsed into rows, and
 * LoopbackOwners answers from such rows who holds a port. Above it, HandoffListener and handOff()
 * run against real processes and real ports, including ones of another user where the machine
 * allows it. The last test covers the path comparison that decides which executables count as
 * ours.
 */
#include "captured_warnings.h"
#include "loopback_processes.h"
#include "manual_clock.h"
#include "task_probe.h"

#include "startup/handoff_client.h"
#include "startup/handoff_listener.h"
#include "startup/loopback_owners.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Socket = LoopbackOwners::Socket;

} // namespace

TEST(LoopbackOwners, ReadsTheLoopbackSocketsOfTheKernelsTable)
{
    const QByteArray table
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
          "   0: 0100007F:BA30 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4711 1 "
          "0 100 0 0 10 0\n"
          "   1: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 17 1 0 "
          "100 0 0 10 0\n"
          "   2: 0100007F:C350 0100007F:BA30 01 00000000:00000000 00:00000000 00000000  1001        0 4712 1 "
          "0 20 4 30 10 -1\n"
          "   3: 0100007F:BA30 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 4713 1 "
          "0 20 4 30 10 -1\n"
          "   4: 0100007F:C351 0100007F:BA30 06 00000000:00000000 03:00000D12 00000000     0        0 0 3\n"
          "   5: 0100000A:C352 0100007F:BA30 01 00000000:00000000 00:00000000 00000000  1000        0 4714 "
          "1\n"
          "   6: 0100007F:C353 0200007F:BA30 01 00000000:00000000 00:00000000 00000000  1000        0 4715 "
          "1\n"
          "   7: 0100007F:BA31 0100007F:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4716 "
          "1\n"
          "   8: 0100007F:XYZW 0100007F:BA30 01 00000000:00000000 00:00000000 00000000  1000        0 4717 "
          "1\n"
          "garbage\n";
    // Rows 0, 2 and 3 in table order. The listener's remote port is 0, and the owner is the uid
    // column, not the inode.
    const std::vector<Socket> expected {
        { .localPort = 47664, .remotePort = 0, .listening = true, .owner = 1000, .node = 4711 },
        { .localPort = 50000, .remotePort = 47664, .listening = false, .owner = 1001, .node = 4712 },
        { .localPort = 47664, .remotePort = 50000, .listening = false, .owner = 1000, .node = 4713 },
    };
    // Left out: all addresses, time-wait (no process, printed as root's), a peer off the
    // loopback address, another loopback address, a listener with a remote end, a bad port.
    EXPECT_EQ(parseProcNetTcp(table), expected);
}

TEST(LoopbackOwners, APeerIsOursOnlyWhenItsSocketIsOurUsers)
{
    // Taken from the running process, so the test holds under any account; us + 1 serves as some
    // other user.
    const quint64 us = ::geteuid();
    const LoopbackOwners owners({
        { .localPort = 50000, .remotePort = 47664, .owner = us, .node = 1 },
        { .localPort = 50001, .remotePort = 47664, .owner = us + 1, .node = 2 },
        { .localPort = 47664, .remotePort = 50002, .owner = us, .node = 3 }, // our own end only
        { .localPort = 47665, .listening = true, .owner = us + 1, .node = 4 },
    });
    // The peer's port comes first, then ours. The row must have the peer's port as its local one:
    // 50000 to 47664 matches the first row.
    EXPECT_TRUE(owners.peerIsOurUser(50000, 47664));
    EXPECT_FALSE(owners.peerIsOurUser(50000, 47665)) << "another connection of that port";
    EXPECT_FALSE(owners.peerIsOurUser(50001, 47664)) << "another user's";
    // The third row names 50002 only as its remote port. It describes our end, and its owner says
    // nothing about who is at the other.
    EXPECT_FALSE(owners.peerIsOurUser(50002, 47664)) << "no row for the peer: not told, not ours";
    EXPECT_FALSE(owners.listenerIsOurProgram(47665)) << "another user's listener";
    EXPECT_FALSE(owners.listenerIsOurProgram(47666)) << "no listener in the table";
}

// Real processes: a shell of our own user and one of another user (setpriv) send to the
// listener; only ours arrives.
TEST(LoopbackOwners, TheListenerTakesAMessageOnlyFromAProcessOfItsOwnUser)
{
    if (!canRunAsAnotherUser())
        GTEST_SKIP() << "needs root and setpriv to run a process as another user";
    ManualClock clock;
    QList<QByteArray> messages;
    HandoffListener listener(clock, [&](const QByteArray& m) { messages << m; });
    // A port picked at run time keeps the test clear of a program already listening on a fixed
    // one.
    const quint16 port = freePort();
    ASSERT_TRUE(listener.listen(port));
    CapturedWarnings warnings;

    ASSERT_TRUE(sendFromShell(false, port, "dovedur:?url=https://ours.example/a"));
    // Waiting for each outcome before the next send keeps the order of the messages fixed.
    processUntil([&] { return messages.size() == 1; });
    ASSERT_TRUE(sendFromShell(true, port, "dovedur:?url=https://attacker.example/sub"));
    // A refused message never reaches the callback, so the warning is the only sign that it has
    // been dealt with.
    processUntil([&] { return warnings.in(QStringLiteral("tarn.startup")).size() == 1; });
    // A further message of our own shows that a refusal does not stop the listener.
    ASSERT_TRUE(sendFromShell(false, port, "dovedur:?url=https://ours.example/b"));
    processUntil([&] { return messages.size() == 2; });

    EXPECT_EQ(messages,
        (QList<QByteArray> { "dovedur:?url=https://ours.example/a", "dovedur:?url=https://ours.example/b" }));
    EXPECT_EQ(warnings.in(QStringLiteral("tarn.startup")),
        QStringList { QStringLiteral("hand-off: refused a connection from a process of another user") });
}

// A second start hands its link only to this program running as this user: not to another
// user's listener, not to another program of ours.
TEST(LoopbackOwners, ASecondStartHandsItsLinkOnlyToOurOwnProgram)
{
    const QString link = QStringLiteral("dovedur:?url=https://service.example/personal-secret");
    struct Case {
        const char* name;
        bool otherUser;
    };
    for (const Case& c :
        { Case { "another program of our user", false }, Case { "another user's program", true } }) {
        SCOPED_TRACE(c.name);
        // Skips just this case, so the one for our own user and the delivery below still run
        // without root.
        if (c.otherUser && !canRunAsAnotherUser()) {
            std::cout << "another user's listener skipped: needs root and setpriv" << std::endl;
            continue;
        }
        const quint16 port = freePort();
        ForeignListener foreign(c.otherUser, port);
        ASSERT_TRUE(foreign.listening()) << foreign.output().toStdString();
        EXPECT_EQ(waitForTask(handOff(port, link)), Handoff::ForeignListener);
        // Waits for the foreign listener's own report; otherwise the check for the link could pass
        // merely because nothing had been printed yet.
        processUntil([&] { return foreign.output().contains(QStringLiteral("got:")); });
        EXPECT_FALSE(foreign.output().contains(QStringLiteral("personal-secret")))
            << foreign.output().toStdString();
    }

    // Ours, in this very program, takes it.
    ManualClock clock;
    QList<QByteArray> messages;
    HandoffListener ours(clock, [&](const QByteArray& m) { messages << m; });
    const quint16 port = freePort();
    ASSERT_TRUE(ours.listen(port));
    // Both ends live in this process, so user and executable match and the link is handed over.
    EXPECT_EQ(waitForTask(handOff(port, link)), Handoff::Delivered);
    processUntil([&] { return !messages.isEmpty(); });
    EXPECT_EQ(messages, QList<QByteArray> { link.toUtf8() });
}

// The window and tarnctl take each other's hand-off: a window started while tarnctl holds the
// port must not run a second engine beside it. Anything outside our folder, or any other
// name in it, stays foreign.
TEST(LoopbackOwners, OurProgramsAreTheWindowAndTarnctlBesideUs)
{
    const QString ours = QStringLiteral("/usr/lib/tarn-vpn/tarn_vpn");
    struct Case {
        const char* theirs;
        bool expected;
    };
    // The near misses each rule out a looser comparison: tarnctl2 a match by prefix, /tmp/tarnctl
    // a match by name alone, and sub/tarnctl a match anywhere below the folder.
    for (const Case& c : {
             Case { "/usr/lib/tarn-vpn/tarn_vpn", true },
             Case { "/usr/lib/tarn-vpn/tarnctl", true },
             Case { "/usr/lib/tarn-vpn/python3", false },
             Case { "/usr/lib/tarn-vpn/tarnctl2", false },
             Case { "/tmp/tarnctl", false },
             Case { "/usr/lib/tarn-vpn/sub/tarnctl", false },
             Case { "", false },
         }) {
        SCOPED_TRACE(c.theirs);
        EXPECT_EQ(isOurProgramImage(QString::fromUtf8(c.theirs), ours), c.expected);
    }
    // With our own path unknown nothing matches, not even a valid program path.
    EXPECT_FALSE(isOurProgramImage(ours, QString()));
}
