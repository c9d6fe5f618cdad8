/*
 * Drives the desktop proxy switch against a real dconf and judges it only through the gsettings
 * tool. Each test switches a GNOME proxy object and then reads the keys back in a fresh gsettings
 * process, so it sees what other programs would see. Values are compared as gsettings prints them:
 * strings keep their single quotes, numbers have none.
 */
#include "real_desktop_fixture.h"

#include <QFile>

namespace {

const QString kProxy = QStringLiteral("org.gnome.system.proxy");
const QString kHttp = QStringLiteral("org.gnome.system.proxy.http");
const QString kHttps = QStringLiteral("org.gnome.system.proxy.https");

} // namespace

TEST_F(RealDesktopTest, GnomeProxyGoesOnAndOffInARealDconfAndTheBypassStaysTheUsers)
{
    // Differs from the schema's default list, so finding it again after the off switch shows that
    // the user's value survived and was not reset.
    setGnome(kProxy, QStringLiteral("ignore-hosts"), QStringLiteral("['localhost', 'intranet.example']"));
    const auto proxy = proxyOn(QStringLiteral("GNOME"));

    switchTo(*proxy, true);
    EXPECT_EQ(gnome(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
    for (const QString& schema : { kHttp, kHttps }) {
        EXPECT_EQ(gnome(schema, QStringLiteral("host")), QStringLiteral("'127.0.0.1'"));
        EXPECT_EQ(gnome(schema, QStringLiteral("port")), QStringLiteral("12434"));
    }
    // dconf keeps it in the session's own home.
    EXPECT_TRUE(QFile::exists(session.configDir() + QStringLiteral("/dconf/user")));

    switchTo(*proxy, false);
    EXPECT_EQ(gnome(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));
    EXPECT_EQ(
        gnome(kProxy, QStringLiteral("ignore-hosts")), QStringLiteral("['localhost', 'intranet.example']"));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
}

TEST_F(RealDesktopTest, GnomeProxyOfAnotherProgramIsLeftAsItIs)
{
    setGnome(kHttp, QStringLiteral("host"), QStringLiteral("'10.0.0.1'"));
    setGnome(kHttp, QStringLiteral("port"), QStringLiteral("3128"));
    setGnome(kProxy, QStringLiteral("mode"), QStringLiteral("'manual'"));
    const auto proxy = proxyOn(QStringLiteral("GNOME"));
    switchTo(*proxy, false);
    EXPECT_EQ(gnome(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
    EXPECT_EQ(gnome(kHttp, QStringLiteral("host")), QStringLiteral("'10.0.0.1'"));
    EXPECT_EQ(gnome(kHttp, QStringLiteral("port")), QStringLiteral("3128"));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
}

TEST_F(RealDesktopTest, AGnomeSwitchWithoutABusIsReportedByTheReadBack)
{
    const auto proxy = proxyOn(QStringLiteral("GNOME"));
    switchTo(*proxy, true);
    // Without this, the closing check for 'manual' could pass on a switch that never went on.
    ASSERT_EQ(gnome(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
    ASSERT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();

    // gsettings still reads the file, and exits 0 from a set it cannot commit.
    session.loseTheBus();
    // Shows that the exit code cannot reveal the lost write, which leaves reading the value back
    // as the way to notice it.
    ASSERT_EQ(QProcess::execute(QStringLiteral("gsettings"),
                  { QStringLiteral("set"), kProxy, QStringLiteral("mode"), QStringLiteral("'none'") }),
        0);
    switchTo(*proxy, false);
    // Has to stop the test on a mismatch, because first() must not be called on an empty list.
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings().first(),
        QStringLiteral("the GNOME proxy setting was not switched off: it reads mode 'manual', host "
                       "'127.0.0.1', port 12434"));
    EXPECT_EQ(gnome(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
}
