#include "app_process.h"
#include "local_http_server.h"
#include "loopback_processes.h"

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

#include <unistd.h>

namespace {

const QString kListening = QStringLiteral("listening for hand-offs");
const QString kShown = QStringLiteral("hand-off: window shown");

// A first instance that holds the port.
class RunningInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        first.start();
        ASSERT_TRUE(first.waitForOutput(kListening)) << first.output().toStdString();
    }

    // Sends one raw message as a second start would, then waits for the window to come up.
    void sendAndWaitForShow(const QByteArray& message)
    {
        const qsizetype shownBefore = first.output().count(kShown);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, 47664);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(2000);
        QElapsedTimer spent;
        spent.start();
        while (first.output().count(kShown) == shownBefore && spent.elapsed() < 5000)
            first.waitForOutput("\x01", 50);
        ASSERT_GT(first.output().count(kShown), shownBefore);
        first.waitForOutput("\x01", 200); // any line the same hand-off still writes
    }

    QStringList linkLines()
    {
        QStringList lines;
        for (const QString& line : first.output().split('\n')) {
            if (line.contains("hand-off: link"))
                lines << line.mid(line.indexOf("hand-off: link")).trimmed();
        }
        return lines;
    }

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

// Turns the test's event loop (a LocalHttpServer here answers through it) until done.
bool turnUntil(const std::function<bool()>& done, int limitMs = 15000)
{
    QElapsedTimer spent;
    spent.start();
    while (!done() && spent.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST_F(RunningInstance, ASecondStartWithASubscriptionLinkExitsZeroAtOnceAndTheFirstImportsIt)
{
    LocalHttpServer server;
    server.setResponder([](const ReceivedRequest&) {
        return ScriptedReply { .body
            = QByteArray("vless://a@a.example:443#Alpha\nvless://b@b.example:443#Beta").toBase64() };
    });
    const QString link = "dovedur:?url=" + QUrl::toPercentEncoding(server.url("/sub"));

    const qint64 baseline = bareStartMs(home);
    AppProcess second(home, "second");
    QElapsedTimer spent;
    spent.start();
    second.start({ "--unrelated", link });
    ASSERT_TRUE(turnUntil([&] { return !second.running(); }, 30000));
    const qint64 handOffMs = spent.elapsed();
    EXPECT_EQ(second.waitForExit(0), 0) << second.output().toStdString();
    // A hand-off that waited out the 2 s connect limit or fell into the take-over would pass 2 s.
    EXPECT_LT(handOffMs, baseline + 1500) << "the hand-off itself takes well under a second";
    EXPECT_TRUE(second.toolCalls().empty()) << "a start that handed over runs no tool";

    ASSERT_TRUE(turnUntil([&] { return !server.requests().isEmpty(); })) << first.output().toStdString();
    EXPECT_EQ(server.requests().first().target, "/sub");
    QString servers;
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
    first.waitForOutput("\x01", 300);
    EXPECT_TRUE(linkLines().isEmpty()) << first.output().toStdString();
}

TEST_F(RunningInstance, MessagesAreTrimmedKeepTheirCaseAndOnlyLinksAreDelivered)
{
    struct Case {
        QByteArray message;
        QStringList links;
    };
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
        EXPECT_EQ(linkLines().mid(before.size()), c.links) << c.message.toStdString();
    }
}

TEST(DesktopStart, RegistersTheSchemeWithTheRunningExecutableAndNothingOnAHandOff)
{
    TestHome home;
    AppProcess first(home, "first");
    first.start();
    ASSERT_TRUE(first.waitForOutput(kListening));

    const QString exe
        = QDir::toNativeSeparators(QFileInfo(QStringLiteral(TARN_VPN_PATH)).canonicalFilePath());
    const std::vector<QStringList> expected {
        { "reg", "add", R"(HKCU\Software\Classes\dovedur)", "/ve", "/d", "URL:TARN VPN", "/f" },
        { "reg", "add", R"(HKCU\Software\Classes\dovedur)", "/v", "URL Protocol", "/d", "", "/f" },
        { "reg", "add", R"(HKCU\Software\Classes\dovedur\DefaultIcon)", "/ve", "/d", "\"" + exe + "\",0",
            "/f" },
        { "reg", "add", R"(HKCU\Software\Classes\dovedur\shell\open\command)", "/ve", "/d",
            "\"" + exe + "\" \"%1\"", "/f" },
    };
    std::vector<QStringList> registration;
    QElapsedTimer spent;
    spent.start();
    while (registration.size() < expected.size() && spent.elapsed() < 30000) {
        first.waitForExit(50);
        registration.clear();
        for (const auto& call : first.toolCalls()) {
            if (call.size() > 2 && call[0] == "reg" && call[2].startsWith(R"(HKCU\Software\Classes\dovedur)"))
                registration.push_back(call);
        }
    }
    EXPECT_EQ(registration, expected);

    // The stale clean-up's proxy check is over before the registration starts: the
    // registration is started only once the clean-up has ended.
    const std::vector<QStringList> calls = first.toolCalls();
    const auto firstWhere = [&calls](const std::function<bool(const QStringList&)>& match) {
        return std::size_t(std::find_if(calls.begin(), calls.end(), match) - calls.begin());
    };
    const std::size_t proxy = firstWhere([](const QStringList& call) {
        return call == QStringList { "gsettings", "get", "org.gnome.system.proxy", "mode" };
    });
    const std::size_t registering = firstWhere([](const QStringList& call) {
        return call[0] == "reg" && call.value(2).startsWith(R"(HKCU\Software\Classes\dovedur)");
    });
    QString recorded;
    for (const auto& call : calls)
        recorded += call.join(' ').left(100) + '\n';
    EXPECT_LT(proxy, calls.size()) << recorded.toStdString();
    EXPECT_LT(proxy, registering) << recorded.toStdString();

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
    EXPECT_NE(a.running(), b.running());
    AppProcess& ended = a.running() ? b : a;
    EXPECT_EQ(ended.waitForExit(0), 0);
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

TEST(DesktopStart, AQuoteInTheFileNameReachesPowerShellAsPartOfTheName)
{
    // A second name for the same program, beside it so that it finds its library and data.
    const QString quoted = QFileInfo(QStringLiteral(TARN_VPN_PATH)).absolutePath() + "/tarn'vpn";
    QFile::remove(quoted);
    ASSERT_EQ(::link(QByteArray(TARN_VPN_PATH).constData(), quoted.toUtf8().constData()), 0);

    TestHome home;
    AppProcess app(home, "quoted", quoted);
    app.start();
    ASSERT_TRUE(app.waitForOutput(kListening)) << app.output().toStdString();
    QStringList kill;
    QElapsedTimer spent;
    spent.start();
    while (kill.isEmpty() && spent.elapsed() < 30000) {
        app.waitForExit(50);
        for (const auto& call : app.toolCalls()) {
            if (call.value(0) == "powershell" && call.last().startsWith("Get-Process -Name"))
                kill = call;
        }
    }
    QFile::remove(quoted);

    ASSERT_FALSE(kill.isEmpty());
    EXPECT_EQ(kill.mid(1, 5),
        (QStringList { "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command" }));
    EXPECT_EQ(kill.last(),
        QStringLiteral("Get-Process -Name 'tarn''vpn' -ErrorAction SilentlyContinue | Where-Object "
                       "{ $_.Id -ne %1 } | ForEach-Object { Stop-Process -Id $_.Id -Force "
                       "-ErrorAction SilentlyContinue }")
            .arg(app.pid()));
}

} // namespace
