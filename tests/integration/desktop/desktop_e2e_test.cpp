#include "app_process.h"
#include "local_http_server.h"
#include "loopback_processes.h"
#include "turn_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <csignal>

#include <unistd.h>

namespace {

const QString kListening = QStringLiteral("listening for hand-offs");
const QString kShown = QStringLiteral("hand-off: window shown");

// The first step of switching the system proxy off: whether it is still the program's.
bool isProxyCheck(const QStringList& call)
{
    return call == QStringList { "gsettings", "get", "org.gnome.system.proxy", "mode" };
}

// A first instance that holds the port.
class RunningInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Waiting for the listening line matters: a message sent or a second start made earlier
        // could find nobody on the port.
        first.start();
        ASSERT_TRUE(first.waitForOutput(kListening)) << first.output().toStdString();
    }

    // Sends one raw message as a second start would, then waits for the window to come up.
    void sendAndWaitForShow(const QByteArray& message)
    {
        // The output keeps growing over the whole test, so a new show is recognised by a higher
        // count, not by the text being present.
        const qsizetype shownBefore = first.output().count(kShown);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, 47664);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.disconnectFromHost();
        // The socket may already be closed at this point, and waiting for a disconnect is valid
        // only while it is not.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(2000);
        QElapsedTimer spent;
        spent.start();
        // The searched text is a control character not expected in the log, so this call serves as
        // a timed read: it collects output for about 50 ms and returns.
        while (first.output().count(kShown) == shownBefore && spent.elapsed() < 5000)
            first.waitForOutput("\x01", 50);
        ASSERT_GT(first.output().count(kShown), shownBefore);
        first.waitForOutput("\x01", 200); // any line the same hand-off still writes
    }

    QStringList linkLines()
    {
        QStringList lines;
        for (const QString& line : first.output().split('\n')) {
            // Cuts off whatever the logger puts before the marker, so the lines can be compared as
            // whole strings.
            if (line.contains("hand-off: link"))
                lines << line.mid(line.indexOf("hand-off: link")).trimmed();
        }
        return lines;
    }

    // Declared before the process so that it is destroyed after it: the process is killed before
    // its directory is removed.
    TestHome home;
    AppProcess first { home, "first" };
};

// How long merely starting and ending a program over the same libraries takes on this
// machine right now (a busy build machine can take most of a second for it).
qint64 bareStartMs(const TestHome& home)
{
    AppProcess bare(home, "bare", QStringLiteral(TARNCTL_PATH));
    QElapsedTimer spent;
    spent.start();
    bare.start({ "--version" });
    bare.waitForExit();
    return spent.elapsed();
}

TEST_F(RunningInstance, ASecondStartWithASubscriptionLinkExitsZeroAtOnceAndTheFirstImportsIt)
{
    LocalHttpServer server;
    server.setResponder([](const ReceivedRequest&) {
        // The body is a base64 list of two links; the parts after "#" are the names looked for
        // below.
        return ScriptedReply { .body
            = QByteArray("vless://a@a.example:443#Alpha\nvless://b@b.example:443#Beta").toBase64() };
    });
    // Encoding the address keeps its own special characters from being read as part of the outer
    // link.
    const QString link = "dovedur:?url=" + QUrl::toPercentEncoding(server.url("/sub"));

    // Measured just before the hand-off, so that both times are taken under much the same load. If
    // a bare start takes 600 ms, the hand-off must stay below 2100 ms.
    const qint64 baseline = bareStartMs(home);
    AppProcess second(home, "second");
    QElapsedTimer spent;
    spent.start();
    second.start({ "--unrelated", link });
    // The event loop is turned here instead of blocking in waitForExit, because the first instance
    // may already be asking the server in this test for the subscription.
    ASSERT_TRUE(turnUntil([&] { return !second.running(); }, 30000));
    const qint64 handOffMs = spent.elapsed();
    EXPECT_EQ(second.waitForExit(0), 0) << second.output().toStdString();
    // A hand-off that waited out the 2 s connect limit or fell into the take-over would pass 2 s.
    EXPECT_LT(handOffMs, baseline + 1500) << "the hand-off itself takes well under a second";
    EXPECT_TRUE(second.toolCalls().empty()) << "a start that handed over runs no tool";

    ASSERT_TRUE(turnUntil([&] { return !server.requests().isEmpty(); })) << first.output().toStdString();
    EXPECT_EQ(server.requests().first().target, "/sub");
    QString servers;
    // The request reaching the server does not mean the import is stored yet, so each check runs a
    // new tarnctl on the same home until both names appear. The result is left to the comparison
    // below, which shows the differing text on failure.
    turnUntil([&] {
        AppProcess tarnctl(home, "tarnctl", QStringLiteral(TARNCTL_PATH));
        tarnctl.start({ "servers" });
        tarnctl.waitForExit();
        servers = tarnctl.output();
        return servers == "Alpha\nBeta\n";
    });
    EXPECT_EQ(servers, "Alpha\nBeta\n") << first.output().toStdString();
    EXPECT_TRUE(
        first.output().contains(QStringLiteral("hand-off: link dovedur: %1 characters").arg(link.size())));
    EXPECT_TRUE(first.output().contains(kShown));
    EXPECT_TRUE(first.running());
}

TEST_F(RunningInstance, ASecondStartWithoutALinkOnlyShowsTheWindow)
{
    AppProcess second(home, "second");
    second.start();
    EXPECT_EQ(second.waitForExit(), 0);
    ASSERT_TRUE(first.waitForOutput(kShown));
    // Gives a wrongly delivered link time to be logged before its absence is checked.
    first.waitForOutput("\x01", 300);
    EXPECT_TRUE(linkLines().isEmpty()) << first.output().toStdString();
}

TEST_F(RunningInstance, MessagesAreTrimmedKeepTheirCaseAndOnlyLinksAreDelivered)
{
    struct Case {
        QByteArray message;
        QStringList links;
    };
    // The logged lengths show what was trimmed. "DOVEDUR:?url=X" has 8 + 5 + 1 = 14 characters, so
    // the spaces and line end around it are gone; "DoveDur:y" has 9, so the byte order mark is
    // gone too. That literal is split because the "D" after "\xBF" is a hex digit and would be
    // read as part of the escape.
    const Case cases[] = {
        { "  DOVEDUR:?url=X \r\n", { "hand-off: link DOVEDUR: 14 characters" } },
        { "https://example.org/sub", {} },
        { "show", {} },
        { "\xEF\xBB\xBF"
          "DoveDur:y\n",
            { "hand-off: link DoveDur: 9 characters" } },
    };
    for (const auto& c : cases) {
        const QStringList before = linkLines();
        sendAndWaitForShow(c.message);
        // The log still holds the links of earlier cases, so only the lines added by this message
        // are compared.
        EXPECT_EQ(linkLines().mid(before.size()), c.links) << c.message.toStdString();
    }
}

TEST(DesktopStart, RegistersTheSchemeWithTheRunningExecutableAndNothingOnAHandOff)
{
    // A start from the build tree is not the packaged program: it points the scheme's desktop
    // entry in the user's own folder at itself, and nothing of the Windows registry is run.
    TestHome home;
    const QString entryPath = home.dir.filePath("data/applications/tarn-vpn.desktop");
    const QString indexPath = home.dir.filePath("data/applications/mimeinfo.cache");
    AppProcess first(home, "first");
    first.start();
    ASSERT_TRUE(first.waitForOutput(kListening));

    QElapsedTimer spent;
    spent.start();
    while (!QFile::exists(entryPath) && spent.elapsed() < 30000)
        first.waitForExit(5);
    // The stale clean-up, whose last step is the proxy check, is over before the
    // registration starts.
    const std::vector<QStringList> callsAtEntry = first.toolCalls();
    EXPECT_TRUE(std::any_of(callsAtEntry.begin(), callsAtEntry.end(), isProxyCheck));
    while (!QFile::exists(indexPath) && spent.elapsed() < 30000)
        first.waitForExit(50);
    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << first.output().toStdString();
    const QString exe = QFileInfo(QStringLiteral(TARN_VPN_PATH)).canonicalFilePath();
    EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains("\nExec=\"" + exe + "\" %u\n"));
    QFile index(indexPath);
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains("x-scheme-handler/dovedur=tarn-vpn.desktop;"));
    for (const auto& call : first.toolCalls())
        EXPECT_FALSE(call.value(0) == "reg" && call.value(2).contains("dovedur"))
            << call.join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(home.dir.filePath("config/mimeapps.list")));

    AppProcess second(home, "second");
    second.start({ "dovedur:?url=x" });
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(second.toolCalls().empty());
}

TEST(DesktopStart, TwoStartsAtTheSameMomentLeaveExactlyOneRunning)
{
    TestHome home;
    AppProcess a(home, "a"), b(home, "b");
    a.start();
    b.start();
    QElapsedTimer spent;
    spent.start();
    while (a.running() && b.running() && spent.elapsed() < 30000) {
        a.waitForExit(20);
        b.waitForExit(20);
    }
    a.waitForExit(750); // the one left must stay
    b.waitForExit(750);
    EXPECT_NE(a.running(), b.running()) << "a:\n"
                                        << a.output().toStdString() << "b:\n"
                                        << b.output().toStdString();
    AppProcess& ended = a.running() ? b : a;
    EXPECT_EQ(ended.waitForExit(0), 0) << ended.output().toStdString();
}

// Another program (or our program run by another user) holds the hand-off port: the start
// keeps its link, warns once and runs as the only instance, never taking the port over.
TEST(DesktopStart, AListenerThatIsNotOursGetsNoLinkAndTheStartRunsAlone)
{
    TestHome home;
    for (const bool otherUser : { false, true }) {
        SCOPED_TRACE(otherUser ? "another user's listener" : "another program's listener");
        if (otherUser && !canRunAsAnotherUser())
            continue;
        ForeignListener foreign(otherUser, 47664);
        ASSERT_TRUE(foreign.listening()) << foreign.output().toStdString();
        AppProcess start(home, otherUser ? "other-user" : "other-program");
        start.start({ "dovedur:?url=https://service.example/personal-secret" });
        const QString warning = QStringLiteral("is held by another program or user");
        EXPECT_TRUE(start.waitForOutput(warning)) << start.output().toStdString();
        start.waitForExit(1000);
        EXPECT_TRUE(start.running()) << "runs on as the only instance would";
        EXPECT_EQ(start.output().count(warning), 1);
        EXPECT_FALSE(start.output().contains(QStringLiteral("listening for hand-offs")));
        EXPECT_FALSE(foreign.output().contains(QStringLiteral("personal-secret")))
            << foreign.output().toStdString();
    }
}

// tarnctl holds the port while it changes the store: a window started then hands its link
// to it and ends, instead of running a second engine and store writer beside it.
TEST(DesktopStart, AWindowStartedWhileTarnctlHoldsThePortDoesNotOpen)
{
    TestHome home;
    QTcpServer silent; // a subscription server that never answers keeps the import going
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    AppProcess tarnctl(home, "tarnctl", QStringLiteral(TARNCTL_PATH));
    tarnctl.start({ "import", QStringLiteral("http://127.0.0.1:%1/sub").arg(silent.serverPort()) });
    ASSERT_TRUE(turnUntil([&] { return silent.hasPendingConnections() || silent.waitForNewConnection(20); }));

    AppProcess window(home, "window");
    window.start();
    EXPECT_EQ(window.waitForExit(), std::optional<int>(0)) << window.output().toStdString();
    EXPECT_FALSE(window.output().contains(QStringLiteral("is held by another program or user")));
    EXPECT_TRUE(tarnctl.waitForOutput(QStringLiteral("the window was not opened")))
        << tarnctl.output().toStdString();
}

TEST(DesktopStart, AStartEndsAnotherInstanceOfTheProgramThatDoesNotHoldThePortWhateverItsName)
{
    // A second name for the same program, beside it so that it finds its library and data.
    const QString quoted = QFileInfo(QStringLiteral(TARN_VPN_PATH)).absolutePath() + "/tarn'vpn";
    QFile::remove(quoted);
    ASSERT_EQ(::link(QByteArray(TARN_VPN_PATH).constData(), quoted.toUtf8().constData()), 0);

    // An instance that cannot be reached on the port: it listens in a network of its own.
    TestHome home;
    AppProcess elsewhere(home, "elsewhere", QStringLiteral("unshare"));
    elsewhere.start({ "-n", "sh", "-c", "ip link set lo up && exec \"$0\"", quoted });
    if (!elsewhere.waitForOutput(kListening, 10000)) {
        QFile::remove(quoted);
        GTEST_SKIP() << "no network namespace here: " << elsewhere.output().toStdString();
    }
    // Running for longer than a start takes to hand its link over.
    ASSERT_FALSE(elsewhere.waitForExit(3500).has_value()) << elsewhere.output().toStdString();
    AppProcess app(home, "app", quoted);
    app.start();
    ASSERT_TRUE(app.waitForOutput(kListening)) << app.output().toStdString();
    // Asked to end, it restores the network as at a sign-out and ends by itself.
    EXPECT_EQ(elsewhere.waitForExit(10000), 0) << elsewhere.output().toStdString();
    EXPECT_TRUE(app.running());
    QFile::remove(quoted);
}

} // namespace

TEST(NetworkRestoreRun, CleansUpWhatAnEarlierSessionLeftAndEndsWithoutAWindow)
{
    TestHome home;
    AppProcess restore(home, "restore");
    restore.start({ "--restore-network" });
    EXPECT_EQ(restore.waitForExit(), 0) << restore.output().toStdString();
    EXPECT_FALSE(restore.output().contains(kListening));

    const std::vector<QStringList> calls = restore.toolCalls();
    const auto made = [&calls](const std::function<bool(const QStringList&)>& match) {
        return std::any_of(calls.begin(), calls.end(), match);
    };
    EXPECT_TRUE(made(isProxyCheck)) << "the proxy, switched off if it is still ours";
    EXPECT_FALSE(made([](const QStringList& call) { return call.join(' ').contains("dovedur"); }));
}

TEST(NetworkRestoreRun, LeavesTheNetworkToARunningInstance)
{
    // The running instance's core is no orphan, and its proxy is in use.
    TestHome home;
    AppProcess first(home, "first");
    first.start();
    ASSERT_TRUE(first.waitForOutput(kListening));
    AppProcess restore(home, "restore");
    restore.start({ "--restore-network" });
    EXPECT_EQ(restore.waitForExit(), 0);
    EXPECT_TRUE(restore.toolCalls().empty());
    EXPECT_TRUE(first.running());
}

TEST(DesktopStart, AStopSignalRestoresTheNetworkAndEndsTheProgramWellWithinLogindsWait)
{
    // A session's end (its scope is sent SIGTERM), a closed terminal (SIGHUP) and Ctrl+C.
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        TestHome home;
        AppProcess app(home, "app");
        app.start();
        ASSERT_TRUE(app.waitForOutput(kListening));
        const auto proxyChecks = [&app] {
            const auto calls = app.toolCalls();
            return std::count_if(calls.begin(), calls.end(), isProxyCheck);
        };
        // The start's own clean-up has checked the proxy.
        QElapsedTimer settled;
        settled.start();
        while (proxyChecks() == 0 && settled.elapsed() < 10000)
            app.waitForExit(20);
        app.waitForExit(200);
        const auto before = proxyChecks();

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(app.pid()), signal);
        EXPECT_EQ(app.waitForExit(10000), 0) << app.output().toStdString();
        EXPECT_LT(sinceSignal.elapsed(), 5000);
        EXPECT_GT(proxyChecks(), before) << "the proxy is switched off (when it is ours) before the end";
    }
}
