#include "captured_warnings.h"
#include "desktop_fakes.h"
#include "loopback_processes.h"
#include "manual_clock.h"
#include "task_probe.h"

#include "core/tcp_connect.h"
#include "startup/desktop_tray.h"
#include "startup/handoff_client.h"
#include "startup/handoff_listener.h"
#include "startup/handoff_message.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(HandoffMessage, TrimsAndKeepsTheCaseOfALinkAndIgnoresEverythingElse)
{
    struct Case {
        QByteArray message;
        std::optional<QString> link;
    };
    // The scheme matches in any letter case but must come first once the surrounding blanks are
    // trimmed, so "xdovedur:a" gives nothing. A byte that is not valid UTF-8 becomes U+FFFD and
    // does not reject the link. The byte-order mark is a separate literal because the "d" that
    // follows would otherwise be read as part of the hex escape.
    const Case cases[] = {
        { "dovedur:?url=https://x/s", "dovedur:?url=https://x/s" },
        { " \t DOVEDUR:?url=HTTPS://X/S\r\n", "DOVEDUR:?url=HTTPS://X/S" },
        { "\xEF\xBB\xBF"
          "dovedur:a\xC2\x85",
            "dovedur:a" }, // byte-order mark, NEL
        { "dovedur:\xFF", QStringLiteral("dovedur:\uFFFD") },
        { "show", std::nullopt },
        { "https://example.org/sub", std::nullopt },
        { "", std::nullopt },
        { "xdovedur:a", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkFromHandoff(c.message), c.link) << c.message.toStdString();
}

TEST(ConnectWithin, ARefusedPortFailsAtOnceAndAListeningOneConnects)
{
    const quint16 port = freePort();
    QTcpSocket refused;
    QElapsedTimer spent;
    spent.start();
    EXPECT_FALSE(waitForTask(connectWithin(refused, QHostAddress::LocalHost, port, 2000ms)));
    // Far under the 2000 ms limit, so a pass means the refusal itself ended the attempt.
    EXPECT_LT(spent.elapsed(), 1000) << "must not wait out the limit on a refused port";

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket socket;
    EXPECT_TRUE(waitForTask(connectWithin(socket, QHostAddress::LocalHost, server.serverPort(), 2000ms)));
}

class HandoffListenerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(listener.listen(port)); }

    // The listener uses the clock and fills `messages`, so both are declared before it and outlive
    // it.
    ManualClock clock;
    QList<QByteArray> messages;
    HandoffListener listener { clock, [this](const QByteArray& m) { messages << m; } };
    quint16 port = freePort();
};

TEST_F(HandoffListenerTest, EachConnectionDeliversWhatItSentWhenItsPeerCloses)
{
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, port);
    second.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(first.waitForConnected(2000) && second.waitForConnected(2000));
    // The first link goes out in two pieces with the other peer's "show" in between. It arrives
    // whole only if the listener buffers each connection separately.
    first.write("dovedur:");
    second.write("show");
    second.flush();
    QCoreApplication::processEvents();
    first.write("?url=a");
    second.disconnectFromHost();
    // Waiting here fixes the order: the second peer closes first, so its message comes first
    // although it connected later.
    processUntil([&] { return messages.size() == 1; });
    first.disconnectFromHost();
    processUntil([&] { return messages.size() == 2; });
    EXPECT_EQ(messages, (QList<QByteArray> { "show", "dovedur:?url=a" }));
}

TEST_F(HandoffListenerTest, DropsAPeerThatSendsTooMuchOrFallsSilent)
{
    QTcpSocket flooder;
    flooder.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(flooder.waitForConnected(2000));
    // One byte past 128 KiB, 131073 in all. The peer never closes by itself, so reaching the
    // unconnected state means the listener cut it off.
    flooder.write(QByteArray(128 * 1024 + 1, 'a'));
    processUntil([&] { return flooder.state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(flooder.state(), QAbstractSocket::UnconnectedState);

    QTcpSocket sleeper;
    sleeper.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(sleeper.waitForConnected(2000));
    sleeper.write("dovedur:slow");
    // The one active timer is the sleeper's. Until the listener has accepted it there is nothing
    // for the clock to expire, and advancing earlier would be lost.
    processUntil([&] { return clock.activeTimers() == 1; });
    clock.advance(10s); // bytes arrived in this period: kept
    EXPECT_NE(sleeper.state(), QAbstractSocket::UnconnectedState);
    clock.advance(10s); // a whole period of silence: dropped
    processUntil([&] { return sleeper.state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(sleeper.state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(messages.isEmpty()) << "a dropped peer delivers nothing";
}

TEST_F(HandoffListenerTest, ABurstOfConnectionsWaitsForTheBusyLoopAndIsAllDelivered)
{
    // The loop does not turn while they connect, as when the program is busy: the system must
    // queue every one of them instead of dropping it into its one-second retry.
    constexpr int kBurst = 300;
    // The sockets are kept alive until the loop runs: disconnectFromHost() closes only after the
    // pending bytes are written, and that may still be waiting for the loop.
    std::vector<std::unique_ptr<QTcpSocket>> burst;
    for (int i = 0; i < kBurst; ++i) {
        auto& socket = *burst.emplace_back(std::make_unique<QTcpSocket>());
        socket.connectToHost(QHostAddress::LocalHost, port);
        // waitForConnected() does not turn the event loop, so the listener accepts nothing
        // meanwhile and the system's queue has to hold every connection. The 500 ms are shorter
        // than the one-second retry, so a dropped connection fails here.
        ASSERT_TRUE(socket.waitForConnected(500)) << "connection " << i << " was not queued";
        socket.write("show");
        socket.disconnectFromHost();
    }
    processUntil([&] { return messages.size() == kBurst; });
    EXPECT_EQ(messages.size(), kBurst);
}

// A listener of its own with a small connection limit, so the limit is reached with a few
// sockets; the program's limit is the same code with a larger number.
class LimitedListenerTest : public ::testing::Test {
protected:
    // Small enough for the tests to follow each slot by its index in `held`.
    static constexpr int kLimit = 4;
    void SetUp() override { ASSERT_TRUE(listener.listen(port)); }

    // Opens silent connections until the listener holds the limit, one by one in this order.
    void fillUp()
    {
        // The listener runs one timer per open connection, so the timer count tells how many it
        // holds. After a drop, this tops up only the missing ones. Waiting for each timer before
        // opening the next connection makes the order in `held` the order of silence. A failed
        // ASSERT leaves this function only, not the calling test.
        while (clock.activeTimers() < std::size_t(kLimit)) {
            const std::size_t before = clock.activeTimers();
            auto& socket = *held.emplace_back(std::make_unique<QTcpSocket>());
            socket.connectToHost(QHostAddress::LocalHost, port);
            ASSERT_TRUE(socket.waitForConnected(2000));
            processUntil([&] { return clock.activeTimers() == before + 1; });
            ASSERT_EQ(clock.activeTimers(), before + 1);
        }
    }

    ManualClock clock;
    QList<QByteArray> messages;
    HandoffListener listener { clock, [this](const QByteArray& m) { messages << m; }, kLimit };
    quint16 port = freePort();
    // Dropped sockets stay in the list, so the indexes keep their meaning as fillUp() appends new
    // ones.
    std::vector<std::unique_ptr<QTcpSocket>> held;
};

// Connections held open without a word would otherwise take every descriptor the process has
// and stall each real hand-off behind them.
TEST_F(LimitedListenerTest, AtTheLimitTheConnectionSilentTheLongestMakesRoom)
{
    fillUp();
    // Talking makes connection 0 the most recently heard, so the order from longest silent becomes
    // 1, 2, 3, 0.
    held[0]->write("dovedur:first-but-talking");
    held[0]->flush();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    struct Case {
        const char* what;
        QByteArray message;
        std::size_t droppedHeld; // index into held of the connection that must go
    };
    // Each sender arrives at a full listener and pushes one connection out. The first drops 1 and
    // fillUp() then adds held[4]; the second drops 2 and held[5] joins; the third drops 3 and
    // held[6] joins. By then 0 has been silent longer than those three newcomers, so the fourth
    // sender drops it, even though it once spoke.
    const Case cases[] = {
        { "a link", "dovedur:?url=a", 1 },
        { "another link", "dovedur:?url=b", 2 },
        { "a window request", "show", 3 },
        { "a link after the talking one fell silent", "dovedur:?url=c", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(sender.waitForConnected(2000));
        sender.write(c.message);
        sender.disconnectFromHost();
        // The messages differ from case to case, so comparing the last one cannot match a leftover
        // from the case before.
        processUntil([&] { return !messages.isEmpty() && messages.back() == c.message; });
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.back(), c.message);
        processUntil([&] { return held[c.droppedHeld]->state() == QAbstractSocket::UnconnectedState; });
        EXPECT_EQ(held[c.droppedHeld]->state(), QAbstractSocket::UnconnectedState);
        EXPECT_LE(clock.activeTimers(), std::size_t(kLimit));
        // Back to the full limit, so the next sender again has to push somebody out.
        fillUp();
    }
    EXPECT_EQ(messages.size(), 4) << "the talking connection was dropped, so it delivers nothing";
}

// Senders that wrote and closed while the loop was busy are accepted in one go, more than the
// limit: the oldest of them has its whole message waiting and must deliver it, not be dropped
// for being unread.
TEST_F(LimitedListenerTest, ABurstPastTheLimitDeliversWhatHadArrived)
{
    // 12 connections against a limit of 4.
    constexpr int kBurst = 3 * kLimit;
    std::vector<std::unique_ptr<QTcpSocket>> burst;
    for (int i = 0; i < kBurst; ++i) {
        auto& socket = *burst.emplace_back(std::make_unique<QTcpSocket>());
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write("dovedur:" + QByteArray::number(i));
        // Pushes the bytes out without turning the event loop, so every message is already waiting
        // in the system when the listener accepts its first connection.
        ASSERT_TRUE(socket.waitForBytesWritten(2000));
        socket.disconnectFromHost();
    }
    processUntil([&] { return messages.size() == kBurst; });
    EXPECT_EQ(messages.size(), kBurst);
}

class EnsureSingleInstanceTest : public ::testing::Test {
protected:
    std::unique_ptr<DesktopTray> makeTray(
        QStringList& log, FakeWindowService& window, FakeTrayIconService& tray)
    {
        // All trays made here share the fixture's port, which is what makes a second one meet the
        // first.
        return std::make_unique<DesktopTray>(DesktopTray::Parts {
            .window = window,
            .tray = tray,
            .clock = clock,
            .killOtherInstances = [this, &log]() -> QCoro::Task<> {
                log << "kill";
                // Lets a test change the surroundings at the very moment of the kill, such as
                // freeing the port.
                if (onKill)
                    onKill();
                co_return;
            },
            .port = port,
        });
    }

    // One start of our program: a window, a tray icon and a log of its own.
    struct Start {
        QStringList log;
        FakeWindowService window { log };
        FakeTrayIconService trayIcon { log };
    };
    std::unique_ptr<DesktopTray> makeTray(Start& start)
    {
        return makeTray(start.log, start.window, start.trayIcon);
    }

    // Runs the check, moving the manual clock on whenever it sleeps.
    bool run(DesktopTray& tray, const QString& startLink)
    {
        TaskProbe<bool> probe(tray.ensureSingleInstance(startLink));
        // Socket work finishes in real time, so the loop turns until the check is either done or
        // asleep on the manual clock.
        processUntil([&] { return probe.done() || clock.pendingSleepers() > 0; });
        while (!probe.done()) {
            // Within a run the clock moves only here. A difference in clock.now() around run()
            // therefore shows how long the check slept: a 400 ms pause takes four of these steps.
            clock.advance(100ms);
            processUntil([&] { return probe.done() || clock.pendingSleepers() > 0; });
        }
        return probe.result();
    }

    ManualClock clock;
    quint16 port = freePort();
    std::function<void()> onKill;
};

TEST_F(EnsureSingleInstanceTest, TheFirstListensAndKillsNamesakesTheSecondHandsOverAndGivesFalse)
{
    QStringList firstLog, secondLog;
    FakeWindowService firstWindow { firstLog }, secondWindow { secondLog };
    FakeTrayIconService firstTrayIcon { firstLog }, secondTrayIcon { secondLog };
    auto first = makeTray(firstLog, firstWindow, firstTrayIcon);
    QStringList links;
    first->linkHandler = [&](const QString& link) { links << link; };

    EXPECT_TRUE(run(*first, "dovedur:own"));
    EXPECT_EQ(firstLog, QStringList { "kill" });

    struct Case {
        QString startLink;
        QStringList links;
    };
    const Case cases[] = {
        { "DoveDur:?url=HTTPS://Example.org/S", { "DoveDur:?url=HTTPS://Example.org/S" } },
        { "", {} }, // sends "show"
    };
    // Each round starts a new second instance while the first one goes on listening on the same
    // port.
    for (const auto& c : cases) {
        firstLog.clear();
        secondLog.clear();
        links.clear();
        auto second = makeTray(secondLog, secondWindow, secondTrayIcon);
        EXPECT_FALSE(run(*second, c.startLink));
        // The second's check can finish before the first has read the message, so the loop keeps
        // turning until both window steps are logged.
        processUntil([&] { return firstLog.size() >= 2; });
        EXPECT_EQ(firstLog, (QStringList { "window.show", "window.focus" }));
        EXPECT_EQ(links, c.links);
        EXPECT_TRUE(secondLog.isEmpty()) << "a start that handed over touches nothing";
    }
}

TEST_F(EnsureSingleInstanceTest, APortHeldByARefuserIsTakenOverAfterTheKill)
{
    QStringList log;
    FakeWindowService window { log };
    FakeTrayIconService trayIcon { log };
    auto blocker = std::make_unique<QTcpSocket>(); // bound, never listening: connections are refused
    ASSERT_TRUE(blocker->bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    // Before the kill the port can be neither connected to nor bound; releasing it here is what
    // lets the next attempt succeed.
    onKill = [&] { blocker.reset(); };

    auto tray = makeTray(log, window, trayIcon);
    const Instant start = clock.now();
    EXPECT_TRUE(run(*tray, "dovedur:x"));
    EXPECT_EQ(log, QStringList { "kill" });
    EXPECT_EQ(clock.now() - start, 0ms) << "the first attempt after the kill binds";

    // A real connection shows that the port was taken over, which the result of true alone does
    // not: the check also gives true when every attempt fails.
    QTcpSocket probe;
    EXPECT_TRUE(waitForTask(connectWithin(probe, QHostAddress::LocalHost, port, 2000ms))) << "now listening";
}

TEST_F(EnsureSingleInstanceTest, FiveFailedTakeOverAttemptsPauseAfterEachAndStillRunOn)
{
    QStringList log;
    FakeWindowService window { log };
    FakeTrayIconService trayIcon { log };
    // Held for the whole test with no onKill to release it, so every attempt to bind fails.
    QTcpSocket blocker;
    ASSERT_TRUE(blocker.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));

    auto tray = makeTray(log, window, trayIcon);
    const Instant start = clock.now();
    // The result is still true: failing to get the port must not keep the program from starting.
    EXPECT_TRUE(run(*tray, ""));
    EXPECT_EQ(log, QStringList { "kill" });
    EXPECT_EQ(clock.now() - start, 2000ms) << "5 attempts, 400 ms after each, the fifth included";
}

// The first try fails (what held the port refused it), and while this start clears the way an
// instance of ours binds the port: one started at the same moment, which the kill spares as a
// start still handing over, or one too busy to answer the first try in time. This start hands
// its link over to it and ends, instead of running beside it without the port.
TEST_F(EnsureSingleInstanceTest, AnInstanceOfOursThatHoldsThePortDuringTheTakeOverGetsTheLink)
{
    Start firstStart, secondStart;
    auto first = makeTray(firstStart);
    QStringList links;
    first->linkHandler = [&](const QString& link) { links << link; };
    auto blocker = std::make_unique<QTcpSocket>();
    ASSERT_TRUE(blocker->bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    std::optional<TaskProbe<bool>> firstCheck;
    bool firstStarted = false;
    onKill = [&] {
        if (std::exchange(firstStarted, true))
            return; // the first one's own kill
        blocker.reset();
        firstCheck.emplace(first->ensureSingleInstance(""));
    };

    auto second = makeTray(secondStart);
    EXPECT_FALSE(run(*second, "dovedur:?url=https://x/s"));
    ASSERT_TRUE(firstCheck && firstCheck->done());
    EXPECT_TRUE(firstCheck->result());
    processUntil([&] { return !links.isEmpty(); });
    EXPECT_EQ(links, QStringList { "dovedur:?url=https://x/s" });
    EXPECT_EQ(secondStart.log, QStringList { "kill" });
}

} // namespace

namespace {

// Another program holds the port and takes connections: it gets nothing, and this start runs
// as the only instance would (the kill of our namesakes, no take-over pauses), telling the user.
TEST_F(EnsureSingleInstanceTest, APortHeldByAnotherProgramGetsNoLinkAndThisStartRunsAlone)
{
    QStringList log;
    FakeWindowService window { log };
    FakeTrayIconService trayIcon { log };
    ForeignListener foreign(false, port);
    ASSERT_TRUE(foreign.listening()) << foreign.output().toStdString();
    CapturedWarnings warnings;

    auto tray = makeTray(log, window, trayIcon);
    const Instant start = clock.now();
    EXPECT_TRUE(run(*tray, "dovedur:?url=https://service.example/personal-secret"));
    EXPECT_EQ(log, QStringList { "kill" });
    EXPECT_EQ(clock.now() - start, 0ms) << "no take-over of a port that is not ours";
    EXPECT_TRUE(tray->portHeldByAnotherProgram());
    EXPECT_EQ(warnings.in(QStringLiteral("tarn.startup")).size(), 1)
        << warnings.lines().join('\n').toStdString();
    processUntil([&] { return foreign.output().contains(QStringLiteral("got:")); });
    EXPECT_FALSE(foreign.output().contains(QStringLiteral("personal-secret")))
        << foreign.output().toStdString();

    // Ours, the usual way, says nothing of the kind.
    QStringList firstLog;
    FakeWindowService firstWindow { firstLog };
    FakeTrayIconService firstTrayIcon { firstLog };
    port = freePort();
    auto first = makeTray(firstLog, firstWindow, firstTrayIcon);
    EXPECT_TRUE(run(*first, ""));
    EXPECT_FALSE(first->portHeldByAnotherProgram());
    auto second = makeTray(log, window, trayIcon);
    EXPECT_FALSE(run(*second, "dovedur:x"));
    EXPECT_FALSE(second->portHeldByAnotherProgram());
}

} // namespace
