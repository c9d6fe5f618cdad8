/*
 * Starts the real tarnctl program as a child process and compares its exit code, standard output
 * and standard error with what a script would rely on. A test's runs share one temporary home, so
 * what one command stores the next one reads, and the order of the calls inside a test matters.
 * Subscriptions come from an HTTP server inside the test process or from share links given
 * directly, which need no download. Exit code 0 means done, 1 a command that failed, and 2 a
 * command line that cannot be carried out as written.
 */
#include "compressed_body.h"
#include "local_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// What `selected` prints when no server has been chosen. It has no line end, so the tests add one,
// while the two messages below carry theirs.
const QString kAuto = QStringLiteral("Авто — лучший сервер");
const QString kNotALink = QStringLiteral("Это не похоже на ссылку подписки TARN VPN\n");
const QString kDownloadFailed = QStringLiteral("Не удалось скачать подписку. Проверьте интернет и ссылку.\n");

} // namespace

// Runs tarnctl as a script would, with a data directory of its own. The test's event loop
// keeps turning meanwhile, so a LocalHttpServer in the test answers it.
class Tarnctl : public ::testing::Test {
public:
    // Input is sent whole and its channel closed, so a command that reads standard input sees its
    // end even when input is empty. With outputFile set, standard output goes to that file and
    // Outcome::out stays empty.
    Outcome run(const QStringList& arguments, const QByteArray& input = {}, const QString& outputFile = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The store must land under home: without these variables the commands would read and
        // change the real user's subscription.
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("HOME", home.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
        process.start(QStringLiteral(TARNCTL_PATH), arguments);
        process.write(input);
        process.closeWriteChannel();
        QElapsedTimer elapsed;
        elapsed.start();
        // waitForFinished() would block this thread and the server could not reply to tarnctl. The
        // 50 ms slices let the loop recheck the process state and the 30 s limit.
        while (process.state() != QProcess::NotRunning && elapsed.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()) };
    }

    // Google Test builds a new fixture for each test, so every test starts with an empty home.
    QTemporaryDir home;
    LocalHttpServer server;
};

TEST_F(Tarnctl, NormalizeAndParse)
{
    const Outcome normal = run({ "normalize", "  DOVEDUR://import?url=https%3A%2F%2Fsub.example%2Fs " });
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_EQ(normal.out, "https://sub.example/s\n");

    // Standard output stays empty on a rejection, so a script that captures it cannot take the
    // message for a link.
    const Outcome rejected = run({ "normalize", "HTTPS://sub.example" });
    EXPECT_EQ(rejected.exitCode, 1);
    EXPECT_EQ(rejected.out, "");
    EXPECT_EQ(rejected.err, kNotALink);

    // Words that are not links are skipped, as is the byte 0xFF, which is not valid UTF-8. The
    // link keeps its %D0%90 while the name is decoded to the Cyrillic А. The second link has no
    // name, so it is called by its position, "Сервер 2".
    const Outcome parsed = run({ "parse" }, "junk vless://a#%D0%90\"q\n\xFF vmess://b\n");
    EXPECT_EQ(parsed.exitCode, 0);
    EXPECT_EQ(parsed.out,
        "[{\"link\":\"vless://a#%D0%90\\\"q\",\"name\":\"А\\\"q\"},"
        "{\"link\":\"vmess://b\",\"name\":\"Сервер 2\"}]\n");

    // No input is an empty list, not an error.
    const Outcome empty = run({ "parse" });
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "[]\n");
}

TEST_F(Tarnctl, FetchPrintsTheStoredFormWithoutStoring)
{
    server.enqueue(
        { .headers = { { "subscription-userinfo", "expire=1900000000" }, { "profile-title", "T" } },
            .body = QByteArray("vless://a#A\nvless://b#B").toBase64() });
    const Outcome fetched = run({ "fetch", server.url("/s") });
    ASSERT_EQ(fetched.exitCode, 0) << fetched.err.toStdString();
    ASSERT_TRUE(fetched.out.endsWith('\n'));
    // With the final line end trimmed no other may remain: the JSON is a single line that a script
    // can read as one record.
    EXPECT_FALSE(fetched.out.trimmed().contains('\n'));
    const QVariantMap stored = QJsonDocument::fromJson(fetched.out.toUtf8()).toVariant().toMap();
    EXPECT_EQ(stored.value("url"), server.url("/s"));
    EXPECT_EQ(stored.value("servers").toList().size(), 2);
    // The header counts in seconds and the stored form in milliseconds, so 1900000000 becomes
    // 1900000000000.
    EXPECT_EQ(stored.value("expire").toLongLong(), 1900000000000LL);
    EXPECT_EQ(stored.value("title"), "T");
    // QVariantMap sorts its keys, so the order can only be checked on the text itself.
    EXPECT_TRUE(fetched.out.startsWith("{\"url\":")); // stored key order
    EXPECT_EQ(run({ "servers" }).out, ""); // nothing stored

    // A responder instead of one queued reply, because a download may be tried several times and
    // each attempt has to meet the 503.
    server.setResponder([](const ReceivedRequest&) { return ScriptedReply { .status = 503 }; });
    const Outcome failed = run({ "fetch", server.url("/s") });
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, kDownloadFailed);
}

TEST_F(Tarnctl, ImportChooseRefreshAndClearShareTheAppsStore)
{
    // The third name decodes to "⛔ stub". A server marked like this is not counted or listed, so
    // three links give "2 серв.".
    server.enqueue({ .body = "vless://a#Alpha vless://b#Beta vless://s#%E2%9B%94%20stub" });
    const Outcome imported = run({ "import", server.url("/s") });
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "Подписка добавлена: 2 серв.\n");
    EXPECT_EQ(run({ "servers" }).out, "Alpha\nBeta\n");
    EXPECT_EQ(run({ "selected" }).out, kAuto + "\n");

    EXPECT_EQ(run({ "select", "Beta" }).exitCode, 0);
    EXPECT_EQ(run({ "selected" }).out, "Beta\n");

    // Alpha is gone and Gamma is new, but Beta is in both lists, so the choice of Beta has to
    // survive the refresh.
    server.enqueue({ .body = "vless://b#Beta vless://c#Gamma" });
    const Outcome refreshed = run({ "refresh" });
    EXPECT_EQ(refreshed.exitCode, 0);
    EXPECT_EQ(run({ "servers" }).out, "Beta\nGamma\n");
    EXPECT_EQ(run({ "selected" }).out, "Beta\n");

    EXPECT_EQ(run({ "select", "--auto" }).exitCode, 0);
    EXPECT_EQ(run({ "selected" }).out, kAuto + "\n");

    const Outcome rejected = run({ "import", "hello" });
    EXPECT_EQ(rejected.exitCode, 1);
    EXPECT_EQ(rejected.err, kNotALink);
    EXPECT_EQ(run({ "servers" }).out, "Beta\nGamma\n"); // a failed import loses nothing

    // The only name decodes to "⛔ Баланс", so no usable server is left. The import still replaces
    // the old list, which is why `servers` prints nothing afterwards, and the message speaks of
    // the balance instead of a count.
    server.enqueue({ .body = "vless://x#%E2%9B%94%20%D0%91%D0%B0%D0%BB%D0%B0%D0%BD%D1%81" });
    EXPECT_EQ(run({ "import", server.url("/s") }).out, "Подписка добавлена, но баланс закончился\n");
    EXPECT_EQ(run({ "servers" }).out, "");

    EXPECT_EQ(run({ "clear" }).exitCode, 0);
    EXPECT_EQ(run({ "refresh" }).exitCode, 1); // nothing to refresh
    EXPECT_EQ(run({ "selected" }).out, kAuto + "\n");

    // A share link is stored like a subscription but has no address to download again.
    EXPECT_EQ(run({ "import", "vless://k@h:1#Key" }).out, "Подписка добавлена: 1 серв.\n");
    EXPECT_EQ(run({ "refresh" }).exitCode, 1); // made from a key: never refreshes
}

// A damaged preferences file costs only its damaged lines: the commands read the rest, a write
// keeps the damaged file beside first and says so once.
TEST_F(Tarnctl, ADamagedStoreStillServesAndIsKeptBesideBeforeARewrite)
{
    ASSERT_EQ(run({ "import", "vless://a#Alpha vless://b#Beta" }).exitCode, 0);
    // This path follows from the XDG_DATA_HOME that run() sets, so it must change together with
    // it.
    const QString store = home.filePath("data/TARN VPN/TARN VPN/preferences.ini");
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Appending leaves the lines of the import intact. The zero bytes are built by count because a
    // plain string literal would end at the first of them.
    file.write(QByteArray("a stray line\n") + QByteArray(8, '\0') + "\n");
    file.close();

    const Outcome listed = run({ "servers" });
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, "Alpha\nBeta\n");
    // The first write after the damage: the notice has to appear exactly once.
    const Outcome chosen = run({ "select", "Beta" });
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err.toStdString();
    EXPECT_EQ(chosen.err.count(QStringLiteral("kept as")), 1) << chosen.err.toStdString();
    EXPECT_EQ(run({ "selected" }).out, "Beta\n");
    // The store was rewritten by the previous select, so this write finds nothing damaged: no
    // notice, and below still a single kept copy.
    EXPECT_EQ(run({ "select", "Alpha" }).err, QString());
    const QDir folder = QFileInfo(store).dir();
    EXPECT_EQ(folder.entryList({ "preferences.ini.damaged-*" }, QDir::Files).size(), 1);
}

// A subscription whose compressed body ends early is a failed download, not a shorter list.
TEST_F(Tarnctl, ATruncatedCompressedBodyIsAFailedDownload)
{
    // Long enough that half of the compressed bytes can still unpack to many complete links, which
    // must not pass for a subscription.
    QByteArray list;
    for (int i = 0; i < 200; ++i)
        list += "vless://" + QByteArray::number(i) + "@h:443#S" + QByteArray::number(i) + "\n";
    // HTTP's "deflate" coding is the zlib format, hence the header chosen for Compression::Zlib.
    for (const Compression kind : { Compression::Gzip, Compression::Zlib }) {
        const QByteArray whole = compressedBody(list, kind);
        // The responder refers to whole and kind, which live for this pass only. The next pass
        // installs its own responder before it makes a request.
        server.setResponder([&](const ReceivedRequest&) {
            return ScriptedReply { .headers
                = { { "Content-Encoding", kind == Compression::Gzip ? "gzip" : "deflate" } },
                .body = whole.first(whole.size() / 2) };
        });
        const Outcome cut = run({ "import", server.url("/s") });
        EXPECT_EQ(cut.exitCode, 1);
        EXPECT_EQ(cut.err, kDownloadFailed);
        EXPECT_EQ(run({ "servers" }).out, "");

        // The same list uncut is accepted, so the failure above comes from the cut and not from
        // the encoding.
        server.setResponder([&](const ReceivedRequest&) {
            return ScriptedReply { .headers
                = { { "Content-Encoding", kind == Compression::Gzip ? "gzip" : "deflate" } },
                .body = whole };
        });
        EXPECT_EQ(run({ "import", server.url("/s") }).out, "Подписка добавлена: 200 серв.\n");
        // Without this the second pass would find the 200 servers of the first where it expects an
        // empty list.
        EXPECT_EQ(run({ "clear" }).exitCode, 0);
    }
}

TEST_F(Tarnctl, BadCommandLinesGetUsageAndExitTwo)
{
    // Missing arguments, one too many, an unknown command and no command at all. Contrast `import
    // hello`, which is well formed and fails with 1.
    const QList<QStringList> cases = {
        { "normalize" },
        { "normalize", "a", "b" },
        { "fetch" },
        { "import" },
        { "select" },
        { "servers", "x" },
        { "nonsense" },
        {},
    };
    for (const QStringList& arguments : cases) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(outcome.out, "") << arguments.join(' ').toStdString();
        EXPECT_FALSE(outcome.err.isEmpty()) << arguments.join(' ').toStdString();
    }
    // Help that was asked for is a success and goes to standard output; the usage shown for a
    // mistake goes to standard error.
    const Outcome help = run({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : { "normalize", "parse", "fetch", "import", "servers", "selected",
             "select NAME", "--auto", "refresh", "clear" })
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(command))) << command;
}

// Every failure says why in one line: tarnctl's own words in English, the program's Russian
// texts as they are; a bad command line adds the hint to --help and exits 2.
TEST_F(Tarnctl, EveryFailureSaysWhyInOneLineWithItsExitCode)
{
    const QString kUsageHint = QStringLiteral("Try 'tarnctl --help'.\n");
    const QString kFull
        = QStringLiteral("tarnctl: cannot write to standard output: No space left on device\n");
    struct Row {
        const char* name;
        // Prepares the store and the server for the row. Empty when the row needs no subscription.
        std::function<void()> before;
        QStringList arguments;
        QByteArray input;
        // Sends standard output to /dev/full, where each write fails for lack of space.
        bool toFullDisk;
        int exitCode;
        // The whole of standard error, compared exactly, so an additional line fails the row too.
        QString err;
    };
    const auto importKeys = [this] {
        ASSERT_EQ(run({ "import", "vless://a#Alpha vless://b#Beta" }).exitCode, 0);
    };
    const auto importUrl = [this] {
        // The queued reply serves the import. The 503 responder is set only afterwards, so that
        // the refresh under test is what fails.
        server.enqueue({ .body = "vless://a#Alpha" });
        ASSERT_EQ(run({ "import", server.url("/s") }).exitCode, 0);
        server.setResponder([](const ReceivedRequest&) { return ScriptedReply { .status = 503 }; });
    };
    // The two commands differ on an empty store: refresh exits 1, while select was given a name
    // that cannot match and exits 2 with the usage hint.
    const std::vector<Row> rows {
        { "refresh without a subscription", {}, { "refresh" }, {}, false, 1,
            "tarnctl: no subscription is stored; tarnctl import adds one\n" },
        { "select without a subscription", {}, { "select", "Alpha" }, {}, false, 2,
            "tarnctl: no subscription is stored; tarnctl import adds one\n" + kUsageHint },
        { "select of a name that is not there", importKeys, { "select", "Gamma" }, {}, false, 2,
            "tarnctl: no usable server is named 'Gamma'; tarnctl servers lists them\n" + kUsageHint },
        { "refresh of share links", importKeys, { "refresh" }, {}, false, 1,
            "tarnctl: the stored subscription was made from share links and has no address to download it "
            "from again\n" },
        { "refresh whose download fails", importUrl, { "refresh" }, {}, false, 1,
            "tarnctl: the download failed (3 attempts); the stored subscription is unchanged\n" },
        { "an import that is not a link", {}, { "import", "hello" }, {}, false, 1, kNotALink },
        { "--help to a full disk", {}, { "--help" }, {}, true, 1, kFull },
        { "config to a full disk", {}, { "config" }, "vless://11111111-2222-3333-4444-555555555555@h:443#A",
            true, 1, kFull },
        { "servers to a full disk", importKeys, { "servers" }, {}, true, 1, kFull },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows must not depend on each other: this drops the subscription of the previous row, and
        // the next line its 503 responder, which would otherwise make a later importUrl fail.
        run({ "clear" });
        server.setResponder({});
        if (row.before)
            row.before();
        const Outcome outcome
            = run(row.arguments, row.input, row.toFullDisk ? QStringLiteral("/dev/full") : QString());
        EXPECT_EQ(outcome.exitCode, row.exitCode);
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(outcome.out, "");
    }
    // The choice a failed select left alone.
    importKeys();
    EXPECT_EQ(run({ "select", "Gamma" }).exitCode, 2);
    EXPECT_EQ(run({ "selected" }).out, kAuto + "\n");
}

// Names, titles and announcements come from whoever serves the subscription: printed, their
// control characters show as escapes and cannot clear the screen, retitle the terminal or
// forge a line.
TEST_F(Tarnctl, OutsideTextReachesTheTerminalEscaped)
{
    // In order: a sequence that sets the terminal title, one that clears the screen, U+202E, which
    // reverses the text after it, and a carriage return, which lets "Forged" overwrite the start
    // of the line.
    const QString evil = QStringLiteral("Evil\x1b]0;owned\x07\x1b[2J\u202Egnp.exe\rForged");
    // Percent-encoding keeps the name one unbroken word, so the link is not split at a control
    // character.
    const QByteArray link = "vless://a#" + QUrl::toPercentEncoding(evil);
    ASSERT_EQ(run({ "import", QString::fromUtf8(link) }).exitCode, 0);
    const QString shown = QStringLiteral("Evil\\x1b]0;owned\\x07\\x1b[2J\\u202egnp.exe\\x0dForged\n");
    EXPECT_EQ(run({ "servers" }).out, shown);
    // The raw name is what matches: escaping happens on printing, and the store keeps the name as
    // it came.
    ASSERT_EQ(run({ "select", evil }).exitCode, 0);
    EXPECT_EQ(run({ "selected" }).out, shown);
    // A name quoted in an error is escaped too.
    EXPECT_EQ(run({ "select", QStringLiteral("No\x1b[2Jpe") }).err,
        QStringLiteral("tarnctl: no usable server is named 'No\\x1b[2Jpe'; tarnctl servers lists them\n"
                       "Try 'tarnctl --help'.\n"));
}

// While the window runs (it holds 127.0.0.1:47664) the stored subscription is the window's:
// tarnctl reads it but does not change it.
TEST_F(Tarnctl, WhileTheWindowRunsTheStoredSubscriptionIsNotChanged)
{
    // This has to come before the port is taken, since import is itself one of the refused
    // commands.
    ASSERT_EQ(run({ "import", "vless://a#Alpha vless://b#Beta" }).exitCode, 0);
    QTcpServer window;
    ASSERT_TRUE(window.listen(QHostAddress::LocalHost, 47664));
    // Each of these would change the store. `select --auto` is among them because it changes the
    // choice as well.
    for (const QStringList& change : QList<QStringList> { { "import", "vless://c#Gamma" },
             { "select", "Beta" }, { "select", "--auto" }, { "refresh" }, { "clear" } }) {
        SCOPED_TRACE(change.join(' ').toStdString());
        const Outcome refused = run(change);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(refused.err.startsWith("tarnctl: TARN VPN is running (127.0.0.1:47664 is taken)"))
            << refused.err.toStdString();
        EXPECT_EQ(refused.err.count(u'\n'), 1);
    }
    // Reading still works, and both the list and the choice are as they were before the five
    // refusals.
    EXPECT_EQ(run({ "servers" }).out, "Alpha\nBeta\n");
    EXPECT_EQ(run({ "selected" }).out, kAuto + "\n");
    // Once the port is free the same select succeeds, so the refusal depended on the port alone.
    window.close();
    EXPECT_EQ(run({ "select", "Beta" }).exitCode, 0);
    EXPECT_EQ(run({ "selected" }).out, "Beta\n");
}
