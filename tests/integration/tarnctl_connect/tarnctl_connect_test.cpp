/*
 * Runs `tarnctl connect` from start to end against a fake core and fake system tools, and checks
 * the states it prints, the proxy setting it leaves and that no core outlives it. The fixture's
 * process is the connect under test, while short commands run beside it in the same environment,
 * so an import fills the store that connect then reads. Output read during a connection gathers in
 * a member, because a test looks at it both before and after the stop. A connect needs a stored
 * server and a free port 47664, so servers are imported before a test takes that port.
 */
#include "live_processes.h"
#include "program_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <signal.h>

// tarnctl copied beside the fake core (it starts the core from its own folder), a home of
// its own, and the fake system tools first on PATH.
class TarnctlConnect : public ::testing::Test {
protected:
    TarnctlConnect()
    {
        // The canonical path is used here, in corePath() and in cores(), so that all three name
        // the same file even if the temporary folder is reached through a symbolic link.
        const QString bin = QDir(binDir.path()).canonicalPath();
        QFile::copy(QStringLiteral(TARNCTL_PATH), bin + QStringLiteral("/tarnctl"));
        QFile::copy(QStringLiteral(TARN_FAKE_CORE), bin + QStringLiteral("/tarn-core"));
        for (const QString& name : { QStringLiteral("tarnctl"), QStringLiteral("tarn-core") })
            QFile::setPermissions(bin + u'/' + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Kept as a member because the helper commands and the shell pipeline need the same
        // environment as process.
        environment = fakeToolEnvironment(home, QStringLiteral(TARN_ENGINE_FAKE_TOOLS), bin,
            QFileInfo(QStringLiteral(TARNCTL_PATH)).path());
        process.setProcessEnvironment(environment);
        // process.program() is later the one source of this path, for runToEnd() and the pipeline
        // too.
        process.setProgram(bin + QStringLiteral("/tarnctl"));
    }
    ~TarnctlConnect() override
    {
        // Needed when an assertion ended a test early. tarnctl goes first: killed this way it
        // cannot stop its own core, so the cores are killed after it. The temporary folders are
        // removed only after this body, when nothing runs from them any more.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        for (const pid_t pid : cores())
            ::kill(pid, SIGKILL);
    }

    // Runs a short tarnctl command to its end.
    int runToEnd(const QStringList& arguments)
    {
        // A process of its own, so that the fixture's stays free for connect. Blocking is fine,
        // because nothing in the test has to answer the command.
        QProcess once;
        once.setProcessEnvironment(environment);
        once.start(process.program(), arguments);
        once.waitForFinished(30000);
        return once.exitCode();
    }
    void importServer()
    {
        // A share link, so the import needs neither a server nor a network.
        ASSERT_EQ(runToEnd({ QStringLiteral("import"),
                      QStringLiteral(
                          "vless://11111111-2222-3333-4444-555555555555@a.example:443?security=tls#A") }),
            0);
    }
    // Reads standard output until it holds `lines` complete lines, or the limit passes.
    QStringList waitForLines(qsizetype lines, int limitMs = 30000)
    {
        QElapsedTimer spent;
        spent.start();
        // Counts line ends, not pieces, so a half-written line does not count: "CONNECTING\nCONNE"
        // is one line. It also stops when tarnctl ends, so the result can be shorter than asked
        // and callers check its size.
        while (
            out.count(u'\n') < lines && spent.elapsed() < limitMs && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        return out.split(u'\n', Qt::SkipEmptyParts);
    }
    // The GNOME proxy setting's value as the fake gsettings keeps it ("" when never set).
    QString gsettingsValue(const QString& schemaAndKey) const
    {
        // A missing file or key gives an empty string. Text values keep the quotes gsettings
        // writes, so a mode reads as 'manual' with quotes and a port as plain 12434.
        QFile file(home.filePath("gsettings.json"));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object().value(schemaAndKey).toString();
    }
    // Fake cores alive in this test's bin folder.
    QList<pid_t> cores() const
    {
        return liveProcessesOf(QDir(binDir.path()).canonicalPath() + QStringLiteral("/tarn-core"));
    }

    // Holds the log and the generated configuration that the tests read, replace or delete.
    QString dataDir() const { return home.filePath(QStringLiteral("data/TARN VPN/TARN VPN")); }
    QString corePath() const { return QDir(binDir.path()).canonicalPath() + QStringLiteral("/tarn-core"); }
    QByteArray coreLog() const
    {
        // Empty when there is no log, so a search for its header then finds nothing.
        QFile log(dataDir() + QStringLiteral("/singbox.log"));
        log.open(QIODevice::ReadOnly);
        return log.readAll();
    }

    QTemporaryDir binDir;
    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess process;
    // Standard output read so far. It outlives a run of process, so a test that starts process
    // again clears it first.
    QString out;
};

TEST_F(TarnctlConnect, ConnectsPrintsTheSpeedAndDisconnectsOnAStopSignal)
{
    importServer();
    // Both directions must be there, each with at most one decimal: "0 Б/с" and "1.5 МБ/с" match,
    // "1.55 МБ/с" does not.
    const QRegularExpression speedLine(
        QStringLiteral("^↓ \\d+(\\.\\d)? (Б|КБ|МБ)/с   ↑ \\d+(\\.\\d)? (Б|КБ|МБ)/с$"));
    // SIGHUP: the terminal closed.
    for (const int stop : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(stop);
        // Otherwise the lines of the previous signal would satisfy waitForLines() at once and be
        // checked in place of the new ones.
        out.clear();
        process.start(process.program(), { QStringLiteral("connect") });
        ASSERT_TRUE(process.waitForStarted(5000));
        // CONNECTING, CONNECTED (the core survived its 4 s readiness wait), then speed lines.
        const QStringList lines = waitForLines(3);
        ASSERT_GE(lines.size(), 3) << out.toStdString() << process.readAllStandardError().toStdString();
        EXPECT_EQ(lines.at(0), QStringLiteral("CONNECTING"));
        EXPECT_EQ(lines.at(1), QStringLiteral("CONNECTED"));
        EXPECT_TRUE(speedLine.match(lines.at(2)).hasMatch()) << lines.at(2).toStdString();
        // While connected the desktop is pointed at the local proxy. After the stop the mode must
        // read 'none'.
        EXPECT_EQ(gsettingsValue(QStringLiteral("org.gnome.system.proxy mode")), QStringLiteral("'manual'"));
        EXPECT_EQ(
            gsettingsValue(QStringLiteral("org.gnome.system.proxy.http port")), QStringLiteral("12434"));
        EXPECT_EQ(cores().size(), 1);

        ::kill(pid_t(process.processId()), stop);
        ASSERT_TRUE(process.waitForFinished(30000));
        // Adds what was printed after waitForLines() returned, DISCONNECTED among it.
        out += QString::fromUtf8(process.readAllStandardOutput());
        // A process that dies of a signal reports CrashExit, so this shows that tarnctl caught the
        // signal and ended by itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts).last(), QStringLiteral("DISCONNECTED"))
            << out.toStdString();
        EXPECT_EQ(gsettingsValue(QStringLiteral("org.gnome.system.proxy mode")), QStringLiteral("'none'"));
        EXPECT_TRUE(cores().isEmpty());
    }
}

TEST_F(TarnctlConnect, WithoutServersItSaysSoAndExitsOne)
{
    // Nothing was imported, so the store is empty.
    process.start(process.program(), { QStringLiteral("connect") });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
        QStringLiteral("Нет доступных серверов — обновите подписку\n"));
    // Not even CONNECTING: the lack of servers is noticed before any state is announced.
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    EXPECT_TRUE(cores().isEmpty());
}

TEST_F(TarnctlConnect, RefusesWhileTheWindowHoldsItsPort)
{
    // Imported while the port is still free, and so that the refusal cannot come from a missing
    // server.
    importServer();
    QTcpServer window;
    ASSERT_TRUE(window.listen(QHostAddress::LocalHost, 47664));
    process.start(process.program(), { QStringLiteral("connect") });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("47664")));
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    EXPECT_TRUE(cores().isEmpty());
}

// A reader that goes away is a stop like Ctrl+C: the next line cannot be written, and the
// network is switched back before tarnctl ends.
TEST_F(TarnctlConnect, AReaderThatGoesAwayStopsItWithTheNetworkRestored)
{
    importServer();
    QProcess pipeline;
    pipeline.setProcessEnvironment(environment);
    // head leaves after one line and closes the pipe, so the next line tarnctl writes fails. The
    // pipeline's exit code is that of head, so it says nothing about tarnctl and is not checked.
    pipeline.start(QStringLiteral("sh"),
        { QStringLiteral("-c"), QStringLiteral("'%1' connect | head -1").arg(process.program()) });
    ASSERT_TRUE(pipeline.waitForFinished(60000));
    EXPECT_EQ(pipeline.readAllStandardOutput(), QByteArray("CONNECTING\n"));
    // The shell passes tarnctl's standard error through, and the exact comparison shows that
    // nothing else was reported.
    EXPECT_EQ(QString::fromUtf8(pipeline.readAllStandardError()),
        QStringLiteral("tarnctl: cannot write to standard output: Broken pipe\n"));
    // The fake gives "" for a setting never written, so 'none' proves that the mode was actually
    // switched back.
    EXPECT_EQ(gsettingsValue(QStringLiteral("org.gnome.system.proxy mode")), QStringLiteral("'none'"));
    EXPECT_TRUE(cores().isEmpty());
}

// tarnctl's line when the tunnel does not come up names the cause in the window's words;
// singbox.log keeps the platform's own after its header.
TEST_F(TarnctlConnect, AFailedStartSaysWhy)
{
    const QString kPrefix = QStringLiteral("tarnctl: the tunnel did not come up: ");
    struct Row {
        const char* name;
        // Breaks one thing in a setup that the loop below has just made good.
        std::function<void()> arrange;
        QString said; // after the prefix
        QByteArray logged; // after the log's header
    };
    // Empty when the variable is not set, and then the row with the real core is left out.
    const QString realCore = qEnvironmentVariable("TARN_REAL_CORE");
    const QString configPath = dataDir() + QStringLiteral("/tarn_singbox.json");
    // A fallback configuration: a link that gives no node makes a connect reuse the last file.
    const auto previousConfiguration = [&](const QByteArray& text) {
        // Opening a file does not create its folder. The link is imported after the file is
        // written and replaces the good server, which leaves connect only this configuration to
        // use.
        QDir().mkpath(dataDir());
        QFile file(configPath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        ASSERT_EQ(runToEnd({ QStringLiteral("import"),
                      QStringLiteral("vmess://eyJhZGQiOiJ2bS5leGFtcGxlLmNvbSIsInBvcnQiOjQ0M30=") }),
            0);
    };
    // Where the core itself reports the error, the message drops the log's level mark:
    // "FATAL[0000] exit-now mode" in the log is told as "exit-now mode".
    std::vector<Row> rows {
        { "no core file", [&] { QFile::remove(corePath()); },
            QStringLiteral("Не найдено ядро VPN: %1. Переустановите TARN VPN.").arg(corePath()),
            "tarn: the core could not be started: " + corePath().toUtf8() },
        { "a core that is not executable",
            [&] { QFile::setPermissions(corePath(), QFile::ReadOwner | QFile::WriteOwner); },
            QStringLiteral(
                "Система не дала запустить ядро VPN (%1): нет прав на запуск или его заблокировал антивирус.")
                .arg(corePath()),
            "tarn: the core could not be started: " + corePath().toUtf8() },
        { "a core that exits at once with an error line",
            [&] {
                // The file is flushed and closed when the lambda returns, which is before connect
                // starts the core that reads it.
                QFile modes(home.filePath(QStringLiteral("modes")));
                modes.open(QIODevice::WriteOnly);
                modes.write("exit-now\n");
            },
            QStringLiteral("Ядро VPN остановилось при запуске: exit-now mode"),
            "FATAL[0000] exit-now mode\n" },
        { "a configuration the core refuses", [&] { previousConfiguration("{\"outbounds\":[]}"); },
            QStringLiteral("Ядро VPN остановилось при запуске: missing inbounds"),
            "FATAL[0000] missing inbounds\n" },
    };
    if (!realCore.isEmpty()) {
        rows.push_back({ "a configuration the real core refuses",
            [&] {
                // QFile::copy() does not overwrite, so the fake core has to go first.
                QFile::remove(corePath());
                QFile::copy(realCore, corePath());
                QFile::setPermissions(corePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                previousConfiguration("{\"inbounds\":[],\"outbounds\":[{\"type\":\"bogus\"}]}");
            },
            QStringLiteral(
                "Ядро VPN остановилось при запуске: decode config at %1: outbounds[0]: unknown outbound "
                "type: bogus")
                .arg(configPath),
            "unknown outbound type: bogus" });
    }
    environment.insert(QStringLiteral("TARN_FAKE_CORE_MODES"), home.filePath(QStringLiteral("modes")));
    // setProcessEnvironment() took a copy in the constructor, so the added variable reaches
    // process only by setting it again. runToEnd() reads the member and needs no such step.
    process.setProcessEnvironment(environment);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Undoes what the previous row broke: a missing or locked core, a mode, or a configuration
        // that a connect could fall back on. Removing the log makes sure that the header found
        // below belongs to this run.
        QFile::remove(corePath());
        QFile::copy(QStringLiteral(TARN_FAKE_CORE), corePath());
        QFile::setPermissions(corePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(home.filePath(QStringLiteral("modes")));
        QFile::remove(dataDir() + QStringLiteral("/singbox.log"));
        QFile::remove(configPath);
        // The order matters: arrange comes after the good import, so that its own import or damage
        // is what connect meets.
        importServer();
        row.arrange();

        process.start(process.program(), { QStringLiteral("connect") });
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 1);
        // Its last line; the one before may be the engine's warning about the link it could not use.
        const QStringList said = QString::fromUtf8(process.readAllStandardError()).split(u'\n');
        // The text ends with a line end, so the split leaves an empty last piece and the message
        // is the one before it: "warning\nmessage\n" gives three pieces, with the message at index
        // 1. value() returns an empty string if nothing was printed, where at() would be out of
        // range.
        EXPECT_EQ(said.last(), QString());
        EXPECT_EQ(said.value(said.size() - 2).toStdString(), (kPrefix + row.said).toStdString());
        // CONNECTED must not appear, and the failed start is still closed with DISCONNECTED.
        EXPECT_EQ(
            QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("CONNECTING\nDISCONNECTED\n"));
        const QByteArray log = coreLog();
        // The search starts at the header, so the cause has to stand after it in the log.
        const qsizetype header = log.indexOf("=== connect ");
        ASSERT_GE(header, 0) << log.toStdString();
        EXPECT_TRUE(log.mid(header).contains(row.logged)) << log.toStdString();
        EXPECT_TRUE(cores().isEmpty());
    }
}
