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

#include <signal.h>

// tarnctl copied beside the fake core (it starts the core from its own folder), a home of
// its own, and the fake system tools first on PATH.
class TarnctlConnect : public ::testing::Test {
protected:
    TarnctlConnect()
    {
        const QString bin = QDir(binDir.path()).canonicalPath();
        QFile::copy(QStringLiteral(TARNCTL_PATH), bin + QStringLiteral("/tarnctl"));
        QFile::copy(QStringLiteral(TARN_FAKE_CORE), bin + QStringLiteral("/tarn-core"));
        for (const QString& name : { QStringLiteral("tarnctl"), QStringLiteral("tarn-core") })
            QFile::setPermissions(bin + u'/' + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = fakeToolEnvironment(home, QStringLiteral(TARN_ENGINE_FAKE_TOOLS), bin,
            QFileInfo(QStringLiteral(TARNCTL_PATH)).path());
        process.setProcessEnvironment(environment);
        process.setProgram(bin + QStringLiteral("/tarnctl"));
    }
    ~TarnctlConnect() override
    {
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
        QProcess once;
        once.setProcessEnvironment(environment);
        once.start(process.program(), arguments);
        once.waitForFinished(30000);
        return once.exitCode();
    }
    void importServer()
    {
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
        QFile file(home.filePath("gsettings.json"));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object().value(schemaAndKey).toString();
    }
    // Fake cores alive in this test's bin folder.
    QList<pid_t> cores() const
    {
        return liveProcessesOf(QDir(binDir.path()).canonicalPath() + QStringLiteral("/tarn-core"));
    }

    QTemporaryDir binDir;
    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess process;
    QString out;
};

TEST_F(TarnctlConnect, ConnectsPrintsTheSpeedAndDisconnectsOnAStopSignal)
{
    importServer();
    const QRegularExpression speedLine(
        QStringLiteral("^↓ \\d+(\\.\\d)? (Б|КБ|МБ)/с   ↑ \\d+(\\.\\d)? (Б|КБ|МБ)/с$"));
    for (const int stop : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(stop);
        out.clear();
        process.start(process.program(), { QStringLiteral("connect") });
        ASSERT_TRUE(process.waitForStarted(5000));
        // CONNECTING, CONNECTED (the core survived its 4 s readiness wait), then speed lines.
        const QStringList lines = waitForLines(3);
        ASSERT_GE(lines.size(), 3) << out.toStdString() << process.readAllStandardError().toStdString();
        EXPECT_EQ(lines.at(0), QStringLiteral("CONNECTING"));
        EXPECT_EQ(lines.at(1), QStringLiteral("CONNECTED"));
        EXPECT_TRUE(speedLine.match(lines.at(2)).hasMatch()) << lines.at(2).toStdString();
        EXPECT_EQ(gsettingsValue(QStringLiteral("org.gnome.system.proxy mode")), QStringLiteral("'manual'"));
        EXPECT_EQ(
            gsettingsValue(QStringLiteral("org.gnome.system.proxy.http port")), QStringLiteral("12434"));
        EXPECT_EQ(cores().size(), 1);

        ::kill(pid_t(process.processId()), stop);
        ASSERT_TRUE(process.waitForFinished(30000));
        out += QString::fromUtf8(process.readAllStandardOutput());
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
    process.start(process.program(), { QStringLiteral("connect") });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
        QStringLiteral("Нет доступных серверов — обновите подписку\n"));
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    EXPECT_TRUE(cores().isEmpty());
}

TEST_F(TarnctlConnect, RefusesWhileTheWindowHoldsItsPort)
{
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
