// The shutdown lock as logind sees it: a stand-in org.freedesktop.login1 on a private bus
// hands out real descriptors and watches them as logind does (a lock ends when every copy of
// its descriptor is closed), and announces shutdowns and sleep with logind's own signals.
#include "captured_warnings.h"
#include "core/one_shot.h"
#include "startup/logind_inhibitor.h"
#include "startup/platform_wake_events.h"
#include "startup/session_end.h"
#include "turn_until.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// logind's manager object, as much of it as a delay lock needs.
class FakeManager final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit FakeManager(QObject* parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    ~FakeManager() override
    {
        for (const int end : locks)
            ::close(end);
    }

    // The read ends of the locks handed out, and what each was asked with.
    QList<int> locks;
    QList<QStringList> requests;

    // A lock is held while its write end is open anywhere.
    bool held(int index) const
    {
        pollfd watch { locks.at(index), POLLIN, 0 };
        return ::poll(&watch, 1, 0) == 0;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(
        const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        requests << QStringList { what, who, why, mode };
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        locks << ends[0];
        QDBusUnixFileDescriptor lock(ends[1]); // a copy: ours is closed at once
        ::close(ends[1]);
        return lock;
    }
};

class LogindLock : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        daemon = new QProcess;
        daemon->start(
            "dbus-daemon", { "--config-file=" TARN_PRIVATE_BUS_CONFIG, "--print-address", "--nofork" });
        ASSERT_TRUE(daemon->waitForReadyRead(5000)) << daemon->readAllStandardError().toStdString();
        address = QString::fromUtf8(daemon->readLine()).trimmed();
    }
    static void TearDownTestSuite()
    {
        daemon->kill();
        daemon->waitForFinished(2000);
        delete daemon;
    }

    void SetUp() override
    {
        ASSERT_FALSE(address.isEmpty());
        static int round = 0;
        const QString suffix = QString::number(++round);
        logindBus = QDBusConnection::connectToBus(address, "logind" + suffix);
        programBus = QDBusConnection::connectToBus(address, "program" + suffix);
        ASSERT_TRUE(logindBus.isConnected() && programBus.isConnected());
        manager = new FakeManager(&managerObject);
        ASSERT_TRUE(logindBus.registerObject("/org/freedesktop/login1", &managerObject));
        ASSERT_TRUE(logindBus.registerService("org.freedesktop.login1"));
    }
    void TearDown() override
    {
        lock.reset();
        logindBus.unregisterService("org.freedesktop.login1");
        logindBus.unregisterObject("/org/freedesktop/login1");
        QDBusConnection::disconnectFromBus(logindBus.name());
        QDBusConnection::disconnectFromBus(programBus.name());
    }

    void announce(const char* signal, bool coming)
    {
        QDBusMessage message = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", QString::fromLatin1(signal));
        message << coming;
        logindBus.send(message);
    }

    void startProgram()
    {
        lock = LogindInhibitor::forSessionEnd(programBus, sessionEnd);
        ASSERT_TRUE(turnUntil([this] { return lock->holdsLock(); }));
        ASSERT_EQ(manager->locks.size(), 1);
        ASSERT_TRUE(manager->held(0));
    }

    QCoro::Task<bool> restore()
    {
        ++restores;
        co_await OneShot::wait(restoreEnds);
        co_return true;
    }

    static inline QProcess* daemon = nullptr;
    static inline QString address;
    QDBusConnection logindBus { QString() };
    QDBusConnection programBus { QString() };
    QObject managerObject;
    FakeManager* manager = nullptr;

    int restores = 0;
    std::shared_ptr<OneShot> restoreEnds = OneShot::create();
    SessionEnd sessionEnd { SessionEnd::Parts {
        .restoreNetwork = [this] { return restore(); },
        .holdShutdown = [](const QString&) {},
        .releaseShutdown = [] {},
        .waitInPlace = [](std::shared_ptr<OneShot>, std::chrono::milliseconds) {},
        .limit = 25s,
    } };
    std::unique_ptr<LogindInhibitor> lock;
};

TEST_F(LogindLock, ADelayLockIsTakenAtStartForShutdownAndSleepUnderTheProgramsReason)
{
    startProgram();
    const QStringList expected { "shutdown:sleep", "TARN VPN", kShutdownHoldReason, "delay" };
    EXPECT_EQ(manager->requests, QList<QStringList> { expected });
}

TEST_F(LogindLock, AShutdownStartsTheRestoreAndTheLockEndsOnceItHasEnded)
{
    startProgram();
    QElapsedTimer sinceAnnouncement;
    sinceAnnouncement.start();
    announce("PrepareForShutdown", true);
    ASSERT_TRUE(turnUntil([this] { return restores == 1; }));
    // logind waits as long as the restore runs (within its own limit).
    turnUntil([] { return false; }, 300);
    EXPECT_TRUE(manager->held(0)) << "the shutdown must wait for the restore";

    QElapsedTimer sinceRestore;
    sinceRestore.start();
    restoreEnds->set();
    // Every copy of the descriptor holds the lock: a copy left in a reply would keep logind
    // waiting until its own limit.
    EXPECT_TRUE(turnUntil([this] { return !manager->held(0); }, 5000));
    EXPECT_LT(sinceRestore.elapsed(), 200);
    EXPECT_LT(sinceAnnouncement.elapsed(), 5000);
    EXPECT_FALSE(lock->holdsLock());
}

TEST_F(LogindLock, AShutdownCalledOffTakesANewLock)
{
    startProgram();
    announce("PrepareForShutdown", true);
    ASSERT_TRUE(turnUntil([this] { return restores == 1; }));
    restoreEnds->set();
    ASSERT_TRUE(turnUntil([this] { return !manager->held(0); }));

    announce("PrepareForShutdown", false);
    ASSERT_TRUE(turnUntil([this] { return manager->locks.size() == 2 && lock->holdsLock(); }));
    EXPECT_TRUE(manager->held(1));

    // The next shutdown restores afresh and ends the new lock.
    restoreEnds = OneShot::create();
    announce("PrepareForShutdown", true);
    ASSERT_TRUE(turnUntil([this] { return restores == 2; }));
    restoreEnds->set();
    EXPECT_TRUE(turnUntil([this] { return !manager->held(1); }));
}

TEST_F(LogindLock, SleepGivesTheLockBackAtOnceAndTheWakeUpTakesANewOne)
{
    startProgram();
    announce("PrepareForSleep", true);
    EXPECT_TRUE(turnUntil([this] { return !manager->held(0); }));
    EXPECT_EQ(restores, 0) << "sleep needs no restore";
    announce("PrepareForSleep", false);
    EXPECT_TRUE(turnUntil([this] { return manager->locks.size() == 2 && manager->held(1); }));
}

// The poll hears of a sleep and of the wake-up after it, so a dead tunnel is probed at once
// after the resume and nothing heals while the machine sleeps.
TEST_F(LogindLock, SleepAndWakeUpReachThePollAsASuspendAndAResume)
{
    QList<SystemEvent> events;
    PlatformWakeEvents wake([&](SystemEvent event) { events << event; });
    wake.watchSleep(programBus);
    turnUntil([] { return false; }, 100); // the match rule reaches the bus
    announce("PrepareForSleep", true);
    announce("PrepareForSleep", false);
    EXPECT_TRUE(turnUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QList<SystemEvent> { SystemEvent::Suspending, SystemEvent::Resumed }));
}

TEST_F(LogindLock, WithoutLogindOrWithoutABusTheProgramRunsAndSaysSoOnce)
{
    // A bus without logind on it: the call fails.
    logindBus.unregisterService("org.freedesktop.login1");
    {
        CapturedWarnings warnings;
        LogindInhibitor noLogind(programBus, {});
        turnUntil([&] { return !warnings.in("tarn.startup").isEmpty(); });
        EXPECT_EQ(warnings.in("tarn.startup").size(), 1);
        EXPECT_FALSE(noLogind.holdsLock());
    }
    {
        CapturedWarnings warnings;
        LogindInhibitor noBus(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus"), {});
        QCoreApplication::processEvents();
        EXPECT_EQ(warnings.in("tarn.startup"),
            QStringList { "no system bus: a shutdown will not wait for the network restore" });
        EXPECT_FALSE(noBus.holdsLock());
    }
}

} // namespace

#include "logind_test.moc"
