// The link scheme on a Linux desktop, through the real desktop tools: the per-user entry is
// indexed by update-desktop-database, and gio, which file managers, browsers and xdg-open on
// GNOME hand a "dovedur:" link to, starts the entry's command with the link.
#include "core/clock.h"
#include "core/process_runner.h"
#include "startup/desktop_entry_registration.h"
#include "task_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A folder of its own for the desktop's data: nothing of this machine's entries takes part.
class LinkScheme : public ::testing::Test {
protected:
    QString applications() const { return home.filePath("share/applications"); }

    // A stand-in for the program that writes the arguments it was started with, each ended
    // by a NUL, beside itself.
    QString recorder(const QString& folderName)
    {
        const QString folder = home.filePath(folderName);
        QDir().mkpath(folder);
        const QString path = folder + "/record";
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/arguments.tmp\"\n"
                     "mv \"$(dirname \"$0\")/arguments.tmp\" \"$(dirname \"$0\")/arguments\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    void registerEntry(const QString& executable, const QString& packaged = kPackagedExecutable)
    {
        waitForTask(registerDesktopEntry(*runner, executable, applications(), packaged));
    }

    // gio open in this home; the arguments the recorder got, or nothing after 10 s.
    std::optional<QStringList> open(const QString& link, const QString& recorderPath)
    {
        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("share"));
        env.insert("XDG_DATA_DIRS", home.filePath("no-system-data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CONFIG_DIRS", home.filePath("no-system-config"));
        gio.setProcessEnvironment(env);
        gio.start("gio", { "open", link });
        EXPECT_TRUE(gio.waitForFinished(10000));
        EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
        const QString recorded = QFileInfo(recorderPath).path() + "/arguments";
        QElapsedTimer spent;
        spent.start();
        while (!QFile::exists(recorded) && spent.elapsed() < 10000)
            QThread::msleep(10);
        QFile file(recorded);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(0));
        arguments.removeLast(); // after the last NUL
        return arguments;
    }

    QTemporaryDir home;
    SystemClock clock;
    std::unique_ptr<ProcessRunner> runner = makeSystemProcessRunner(clock);
};

TEST_F(LinkScheme, AClickedLinkReachesTheProgramWholeAsItsOneArgumentWhateverItsPath)
{
    // Folder names with every character the entry's command line treats as its own.
    const QStringList folders {
        "plain",
        "with space",
        "dollar $HOME and `ticks`",
        "quote \" and backslash \\ inside",
    };
    // A "%" is written as the entry's "%%", but GLib looks for the program before it reads
    // that, so it cannot launch from such a folder (the validity test below covers the text).
    const QString link = "dovedur:?url=https%3A%2F%2Fexample.com%2Fsub%3Fa%3D1%26b%3D%22two%22&name=a b";
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QString program = recorder(folder);
        registerEntry(program);
        EXPECT_TRUE(QFile::exists(applications() + "/mimeinfo.cache"));
        EXPECT_EQ(open(link, program), QStringList { link });
    }
    EXPECT_FALSE(QFile::exists(home.filePath("config/mimeapps.list")));
}

TEST_F(LinkScheme, ThePackagedProgramWritesNoEntryAndTakesBackOneAnEarlierStartWrote)
{
    const QString built = recorder("build");
    const QString packaged = recorder("package");
    registerEntry(built, packaged);
    const QString entry = applications() + "/tarn-vpn.desktop";
    ASSERT_TRUE(QFile::exists(entry));

    // Started as the packaged program: the user's entry would shadow the package's one.
    registerEntry(packaged, packaged);
    EXPECT_FALSE(QFile::exists(entry));
    QFile index(applications() + "/mimeinfo.cache");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_FALSE(index.readAll().contains("dovedur"));

    registerEntry(packaged, packaged);
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(LinkScheme, ThePackagedEntryIsValid)
{
    for (const char* entry : { "tarn-vpn.desktop", "tarn-vpn-restore.desktop" }) {
        QProcess validate;
        validate.start("desktop-file-validate", { QStringLiteral(TARN_PACKAGING_DIR "/") + entry });
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
        EXPECT_EQ(validate.readAllStandardOutput(), QByteArray()) << entry;
    }
    // And the entry the program writes for itself, from a path with the characters above.
    const QString written = home.filePath("written.desktop");
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString text = userDesktopEntry("/opt/a \"b\" $c `d` \\e 100%/tarn_vpn");
    file.write(text.toUtf8());
    file.close();
    QProcess validate;
    validate.start("desktop-file-validate", { written });
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << text.toStdString();
    EXPECT_EQ(validate.readAllStandardOutput(), QByteArray()) << text.toStdString();
}

} // namespace
