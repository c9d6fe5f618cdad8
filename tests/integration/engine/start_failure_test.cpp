// A start that fails, as the user meets it: the power button's toast through the real service
// and engine, with the fake (or the real) core started for real, and the line singbox.log
// keeps after its header.
#include "real_engine.h"

#include "home_neighbours.h"
#include "service/vpn_service.h"
#include "ui/home_adapters.h"

#include <QTcpServer>

#include <functional>

namespace {

QString ownProgramName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    comm.open(QIODevice::ReadOnly);
    return QString::fromUtf8(comm.readAll()).trimmed();
}

} // namespace

class StartFailureTest : public RealEngineTest, protected HomeNeighbours {
protected:
    StartFailureTest()
        : HomeNeighbours(clock)
    {
        subscriptions.delay = 0ms;
        subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
        controller.initState();
    }
    ~StartFailureTest() override
    {
        // The toasts' own timers run out first: nothing may be left waiting on the clock.
        controller.dispose();
        run(Toaster::kDisplayTime + 1s);
    }

    QString corePath() const { return QDir(binDir.path()).canonicalPath() + QStringLiteral("/tarn-core"); }
    QString configPath() const { return dataDir.filePath(QStringLiteral("tarn_singbox.json")); }
    // What the log holds after the connect's header.
    QByteArray logAfterHeader() const
    {
        const QByteArray log = coreLog();
        const qsizetype header = log.indexOf("=== connect ");
        return header < 0 ? QByteArray() : log.mid(log.indexOf('\n', header) + 1);
    }

    FakeSubscriptions subscriptions { clock };
    VpnService service { values, *vpn, [this] { return RealEngineTest::links; } };
    ServiceVpnControl vpnControl { service };
    HomeController controller { services(subscriptions, vpnControl, values, preferences, clock) };
};

// The toasts' words, whether the window keeps some of them together with no-break spaces or not
// (where it does is the texts' own test).
QStringList words(QStringList toasts)
{
    for (QString& toast : toasts)
        toast.replace(QChar(0x00A0), QLatin1Char(' '));
    return toasts;
}

struct FailedStart {
    const char* name;
    // Sets the machine up; gives the toast expected and a text the log holds after its header.
    std::function<std::pair<QString, QByteArray>()> arrange;
};

TEST_F(StartFailureTest, ThePowerButtonSaysWhyTheCoreDidNotStartAndTheLogKeepsThePlatformsWords)
{
    // Held across the case that needs it; the fake core binds the proxy port first.
    QTcpServer squatter;
    const std::string workingConfig = config;
    const std::vector<FailedStart> cases {
        { "no core file",
            [this] {
                QFile::remove(corePath());
                return std::pair {
                    QStringLiteral("Не найдено ядро VPN: %1. Переустановите TARN VPN.").arg(corePath()),
                    QByteArray("tarn: the core could not be started: ") + corePath().toUtf8()
                };
            } },
        { "a core that is not executable",
            [this] {
                QFile::setPermissions(corePath(), QFile::ReadOwner | QFile::WriteOwner);
                return std::pair { QStringLiteral(
                                       "Система не дала запустить ядро VPN (%1): нет прав на запуск или "
                                       "его заблокировал антивирус.")
                                       .arg(corePath()),
                    QByteArray("tarn: the core could not be started: ") + corePath().toUtf8() };
            } },
        { "a core that exits at once with an error line",
            [this] {
                setModes("exit-now\n");
                return std::pair { QStringLiteral("Ядро VPN остановилось при запуске: exit-now mode"),
                    QByteArray("FATAL[0000] exit-now mode\n") };
            } },
        { "a configuration the core refuses",
            [this] {
                config = "{\"outbounds\":[]}";
                return std::pair { QStringLiteral("Ядро VPN остановилось при запуске: missing inbounds"),
                    QByteArray("FATAL[0000] missing inbounds\n") };
            } },
        { "another program on the proxy port",
            [&squatter] {
                EXPECT_TRUE(squatter.listen(QHostAddress::LocalHost, 12434));
                return std::pair { QStringLiteral(
                                       "Порт 127.0.0.1:12434 занят программой %1. Закройте её и включите "
                                       "снова.")
                                       .arg(ownProgramName()),
                    QStringLiteral("tarn: 127.0.0.1:12434 is taken by %1 (process %2)\n")
                        .arg(ownProgramName())
                        .arg(QCoreApplication::applicationPid())
                        .toUtf8() };
            } },
        { "a data folder where the configuration cannot be written",
            [this] {
                // A folder in the file's place: refused even to root.
                QDir().mkpath(configPath());
                return std::pair { QStringLiteral("Не удаётся записать файл %1. Проверьте права на папку.")
                                       .arg(configPath()),
                    QByteArray() };
            } },
    };
    for (const FailedStart& failed : cases) {
        SCOPED_TRACE(failed.name);
        // Each case on a machine as it was: the core in place, no modes, no old files.
        QFile::remove(corePath());
        QFile::copy(QStringLiteral(TARN_FAKE_CORE), corePath());
        QFile::setPermissions(corePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setModes("");
        QFile::remove(dataDir.filePath(QStringLiteral("singbox.log")));
        QDir(configPath()).removeRecursively();
        QFile::remove(configPath());
        config = workingConfig;
        toasts.clear();

        const auto [toast, logged] = failed.arrange();
        controller.toggle();
        runUntil([&] { return !controller.busy(); }, 120s);
        squatter.close();
        EXPECT_EQ(values.status.value(), status::kDisconnected);
        EXPECT_EQ(words(toasts), QStringList { toast });
        if (!logged.isEmpty()) {
            EXPECT_TRUE(logAfterHeader().contains(logged)) << coreLog().toStdString();
        }
        EXPECT_TRUE(scopedCores().isEmpty());
    }
}

TEST_F(StartFailureTest, TheRealCoreRefusingItsConfigurationIsToldInItsOwnWords)
{
    const QString real = qEnvironmentVariable("TARN_REAL_CORE");
    if (real.isEmpty())
        GTEST_SKIP() << "TARN_REAL_CORE is not set";
    QFile::remove(corePath());
    ASSERT_TRUE(QFile::copy(real, corePath()));
    QFile::setPermissions(corePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    config = "{\"outbounds\":[{\"type\":\"bogus\"}]}";
    controller.toggle();
    runUntil([&] { return !controller.busy(); }, 120s);
    EXPECT_EQ(words(toasts),
        QStringList { QStringLiteral("Ядро VPN остановилось при запуске: decode config at %1: outbounds[0]: "
                                     "unknown outbound type: bogus")
                          .arg(configPath()) });
    // The core's own words stay in the log as it wrote them, colours and all.
    EXPECT_TRUE(logAfterHeader().contains("unknown outbound type: bogus")) << coreLog().toStdString();
}
