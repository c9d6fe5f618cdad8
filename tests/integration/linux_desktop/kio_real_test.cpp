/*
 * Checks both halves of a KDE proxy switch: the values written to kioslaverc and the D-Bus signal
 * that tells running KDE programs to reload them. A monitor has to be listening before the switch,
 * since dbus-monitor shows nothing sent earlier. It gathers all its output in one growing text,
 * which the tests search and count. It finds the bus through the environment, so it needs the
 * fixture's session to be in place.
 */
#include "real_desktop_fixture.h"

#include <QFile>
#include <QSettings>

namespace {

// dbus-monitor on the session's bus, watching KIO's scheduler interface. Ready once it has
// seen a probe signal of its own on that interface.
class SchedulerMonitor {
public:
    SchedulerMonitor()
    {
        m_monitor.start(QStringLiteral("dbus-monitor"),
            { QStringLiteral("--session"), QStringLiteral("interface='org.kde.KIO.Scheduler'") });
        m_monitor.waitForStarted(5000);
        QElapsedTimer spent;
        spent.start();
        // A started process may not have its match rule on the bus yet, and a signal sent before
        // that is lost. The probe is therefore repeated until one shows up or 10 s have passed.
        // Extra probes do no harm, as the tests count another member.
        while (!seen(QStringLiteral("member=monitorProbe")) && spent.elapsed() < 10000) {
            QProcess::execute(QStringLiteral("dbus-send"),
                { QStringLiteral("--session"), QStringLiteral("--type=signal"), QStringLiteral("/probe"),
                    QStringLiteral("org.kde.KIO.Scheduler.monitorProbe") });
            m_monitor.waitForReadyRead(200);
        }
    }
    ~SchedulerMonitor()
    {
        // dbus-monitor runs until it is stopped; the wait keeps QProcess from being destroyed with
        // its child still running.
        m_monitor.kill();
        m_monitor.waitForFinished(5000);
    }
    bool ready() { return seen(QStringLiteral("member=monitorProbe")); }
    // Whether a line so far holds the text; waits up to `ms` for it.
    bool seen(const QString& text, int ms = 0)
    {
        QElapsedTimer spent;
        spent.start();
        do {
            m_output += QString::fromUtf8(m_monitor.readAllStandardOutput());
            // Searches everything gathered so far, so a text split over two reads is still found.
            // For the same reason an old match satisfies a later call.
            if (m_output.contains(text))
                return true;
        } while (spent.elapsed() < ms && m_monitor.waitForReadyRead(100));
        return m_output.contains(text);
    }
    // Reads nothing new: it counts only in what earlier calls of seen() have gathered.
    int count(const QString& text) const { return int(m_output.count(text)); }
    QString output() const { return m_output; }

private:
    QProcess m_monitor;
    QString m_output;
};

// Spans two lines of dbus-monitor's output, the end of the signal's header and its first argument,
// so the line break and the indent are part of the match.
const QString kReparse = QStringLiteral(
    "path=/KIO/Scheduler; interface=org.kde.KIO.Scheduler; member=reparseSlaveConfiguration\n   string \"\"");

} // namespace

TEST_F(RealDesktopTest, KdeProxyIsWrittenToKioslavercAndKdesProgramsAreTold)
{
    SchedulerMonitor monitor;
    ASSERT_TRUE(monitor.ready()) << monitor.output().toStdString();
    const auto proxy = proxyOn(QStringLiteral("KDE"), QStringLiteral("5"));
    const QString file = session.configDir() + QStringLiteral("/kioslaverc");

    switchTo(*proxy, true);
    {
        // Opened anew after each switch, in a scope of its own, so the values come from the file
        // as that switch left it.
        QSettings kioslaverc(file, QSettings::IniFormat);
        kioslaverc.beginGroup(QStringLiteral("Proxy Settings"));
        EXPECT_EQ(kioslaverc.value(QStringLiteral("ProxyType")).toString(), QStringLiteral("1"));
        // KDE's form has a space between host and port, not a colon.
        EXPECT_EQ(kioslaverc.value(QStringLiteral("httpProxy")).toString(),
            QStringLiteral("http://127.0.0.1 12434"));
        EXPECT_EQ(kioslaverc.value(QStringLiteral("httpsProxy")).toString(),
            QStringLiteral("http://127.0.0.1 12434"));
    }
    EXPECT_TRUE(monitor.seen(kReparse, 5000)) << monitor.output().toStdString();
    // GTK programs on Plasma read GNOME's setting, which is switched as well.
    EXPECT_EQ(
        gnome(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), QStringLiteral("'manual'"));

    switchTo(*proxy, false);
    {
        QSettings kioslaverc(file, QSettings::IniFormat);
        EXPECT_EQ(
            kioslaverc.value(QStringLiteral("Proxy Settings/ProxyType")).toString(), QStringLiteral("0"));
    }
    // The first switch's signal is still in the gathered output and satisfies this, so the count
    // below is what proves a second one.
    EXPECT_TRUE(monitor.seen(kReparse, 5000));
    QElapsedTimer spent;
    spent.start();
    // seen() is called here only to take in more output; its text is one not expected to appear.
    // The loop ends at two signals, one for each switch, or after 5 s.
    while (monitor.count(QStringLiteral("member=reparseSlaveConfiguration")) < 2 && spent.elapsed() < 5000)
        monitor.seen(QStringLiteral("never"), 100);
    EXPECT_EQ(monitor.count(QStringLiteral("member=reparseSlaveConfiguration")), 2)
        << monitor.output().toStdString();
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
}

TEST_F(RealDesktopTest, KdeProxyOfAnotherProgramIsLeftAsItIs)
{
    for (const auto& [key, value] :
        { std::pair { "ProxyType", "1" }, std::pair { "httpProxy", "http://10.0.0.1 3128" } })
        PrivateSession::run(QStringLiteral("kwriteconfig5"),
            { QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                QStringLiteral("Proxy Settings"), QStringLiteral("--key"), QString::fromLatin1(key),
                QString::fromLatin1(value) });
    SchedulerMonitor monitor;
    // The last check expects no signal, which would prove nothing if the monitor were not
    // listening.
    ASSERT_TRUE(monitor.ready());
    const auto proxy = proxyOn(QStringLiteral("KDE"), QStringLiteral("5"));
    switchTo(*proxy, false);
    QSettings kioslaverc(session.configDir() + QStringLiteral("/kioslaverc"), QSettings::IniFormat);
    EXPECT_EQ(kioslaverc.value(QStringLiteral("Proxy Settings/ProxyType")).toString(), QStringLiteral("1"));
    EXPECT_FALSE(monitor.seen(QStringLiteral("member=reparseSlaveConfiguration"), 500));
}
