/*
 * Exercises both ways of starting at sign-in, and the two plain functions beside them. The
 * scheduled task is checked through the process calls that a fake runner records, the desktop
 * entry through real files under a temporary HOME. Both kinds of switch return coroutine tasks,
 * which finish() drives to their end on a manual clock. The last tests call autostartEntry and
 * startsHidden directly with tables of inputs.
 */
#include "fake_process_runner.h"
#include "manual_clock.h"
#include "task_probe.h"
#include "test_files.h"

#include "startup/start_at_sign_in.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString kExe = QStringLiteral(R"(C:\Program Files\TARN VPN\tarn_vpn.exe)");
const QString kTask = QStringLiteral("TARN VPN (anna)");
const QString kUser = QStringLiteral(R"(OFFICE\anna)");

FakeReply exitingWith(int code, std::chrono::milliseconds takes = 0ms)
{
    FakeReply reply;
    reply.exitCode = code;
    reply.takes = takes;
    return reply;
}

// Builds an expected call with its limit and timeout action as well as its arguments. The limit is
// read from the class under test, so changing it there needs no edit here.
ProcessCall schtasks(QStringList arguments)
{
    return ProcessCall { .program = QStringLiteral("schtasks"),
        .arguments = std::move(arguments),
        .limit = ScheduledTaskSignInStart::kLimit,
        .onTimeout = OnTimeout::Kill };
}

// Has to stay below kTask and kUser, because objects at namespace scope in one file are
// initialised in the order they are defined. The path is spelled out again inside quotes, since
// its spaces would otherwise end the program name at "C:\Program"; change it together with kExe.
const ProcessCall kCreate
    = schtasks({ "/Create", "/TN", kTask, "/TR", R"("C:\Program Files\TARN VPN\tarn_vpn.exe" --autostart)",
        "/SC", "ONLOGON", "/RU", kUser, "/IT", "/RL", "HIGHEST", "/F" });
const ProcessCall kQuery = schtasks({ "/Query", "/TN", kTask });
const ProcessCall kDelete = schtasks({ "/Delete", "/TN", kTask, "/F" });

// Drives a task to its end. A reply that hangs is ended only by the call's own limit, so the
// twenty seconds must be longer than that limit. An unfinished task records a failure and yields T
// {}, because there is no result to read yet.
template <typename T> T finish(ManualClock& clock, QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    clock.advance(20s);
    EXPECT_TRUE(probe.done());
    return probe.done() ? probe.result() : T {};
}

// Each answer of schtasks, and what the switch makes of it. The runs are the exact argument
// lists: the task at sign-in with the highest run level, for this user only, in the user's
// session, replacing an older one; asked for and deleted by its name; each bounded and killed
// at its limit.
TEST(ScheduledTaskSignInStart, RunsSchtasksByNameWithExactArgumentsAndReadsItsAnswers)
{
    struct Case {
        const char* what;
        bool on;
        std::function<FakeReply(const ProcessCall&)> reply;
        // The runs expected, in order; an extra query after a successful delete would fail the
        // case.
        std::vector<ProcessCall> calls;
        bool answer;
    };
    // Turns one fixed reply into a function that gives it to every call. The reply is captured by
    // value, since the parameter is gone once the lambda is returned.
    const auto always = [](FakeReply reply) { return [reply](const ProcessCall&) { return reply; }; };
    FakeReply hangs;
    hangs.hang = true;
    FakeReply cannotStart;
    cannotStart.failToStart = true;
    // A delete that exits with 1 may mean refused or nothing to delete, so a query settles it.
    // Query exit 1 means the task is gone and the switch succeeded; query exit 0 means it is still
    // there and the switch failed. The last case needs a reply that looks at the arguments,
    // because its two calls end differently.
    const Case cases[] = {
        { "switching on", true, always(exitingWith(0, 800ms)), { kCreate }, true },
        { "switching on, refused", true, always(exitingWith(1)), { kCreate }, false },
        { "switching on, schtasks hangs", true, always(hangs), { kCreate }, false },
        { "switching on, no schtasks", true, always(cannotStart), { kCreate }, false },
        { "switching off", false, always(exitingWith(0)), { kDelete }, true },
        { "switching off, the task is not there", false, always(exitingWith(1)), { kDelete, kQuery }, true },
        { "switching off, refused and still there", false,
            [](const ProcessCall& call) { return exitingWith(call.arguments.first() == "/Query" ? 0 : 1); },
            { kDelete, kQuery }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        FakeProcessRunner runner(clock);
        runner.reply = c.reply;
        ScheduledTaskSignInStart start(runner, kExe, kTask, kUser);
        EXPECT_EQ(finish(clock, start.setRegistered(c.on)), c.answer);
        EXPECT_EQ(runner.calls, c.calls);
    }
}

TEST(ScheduledTaskSignInStart, IsRegisteredOnlyWhenTheQueryFindsTheTask)
{
    struct Case {
        const char* what;
        FakeReply reply;
        bool registered;
    };
    FakeReply hangs;
    hangs.hang = true;
    FakeReply cannotStart;
    cannotStart.failToStart = true;
    // Only exit code 0 counts as registered; a query that hangs or cannot start reads as not
    // registered, not as an error.
    const Case cases[] = {
        { "found", exitingWith(0), true },
        { "not found", exitingWith(1), false },
        { "no answer", hangs, false },
        { "no schtasks", cannotStart, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        FakeProcessRunner runner(clock);
        runner.reply = [&c](const ProcessCall&) { return c.reply; };
        ScheduledTaskSignInStart start(runner, kExe, kTask, kUser);
        EXPECT_EQ(finish(clock, start.registered()), c.registered);
        EXPECT_EQ(runner.calls, std::vector<ProcessCall> { kQuery });
        // Matters for the hanging case: the query must have been ended at its limit, not just
        // abandoned.
        EXPECT_TRUE(runner.leftRunning().empty());
    }
}

// A real temporary HOME: the entry lands in ~/.config/autostart (or $XDG_CONFIG_HOME/autostart),
// is a valid desktop entry that starts this executable hidden, and switching off removes it.
class XdgAutostart : public ::testing::Test {
protected:
    // Points HOME at the temporary folder and clears XDG_CONFIG_HOME, which would otherwise take
    // precedence and send the entry into the real configuration of whoever runs the tests.
    void SetUp() override
    {
        m_home = qgetenv("HOME");
        m_config = qgetenv("XDG_CONFIG_HOME");
        // Kept apart from the value because qgetenv gives an empty array both for an unset
        // variable and for an empty one.
        m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
    }

    QTemporaryDir home;

private:
    QByteArray m_home;
    QByteArray m_config;
    bool m_hadConfig = false;
};

TEST_F(XdgAutostart, TheEntryGoesIntoTheUsersAutostartFolderAndOffRemovesIt)
{
    EXPECT_EQ(userAutostartDir(), home.path() + QStringLiteral("/.config/autostart"));
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/elsewhere")).toUtf8());
    EXPECT_EQ(userAutostartDir(), home.path() + QStringLiteral("/elsewhere/autostart"));
    // Returns to the HOME fallback before anything is written. TearDown puts back only a value
    // that existed before the test, so a test that sets this variable clears it itself.
    qunsetenv("XDG_CONFIG_HOME");

    ManualClock clock;
    XdgAutostartSignInStart start(QStringLiteral("/opt/tarn vpn/tarn_vpn"), userAutostartDir());
    const QString entry = home.path() + QStringLiteral("/.config/autostart/tarn-vpn-autostart.desktop");
    EXPECT_FALSE(finish(clock, start.registered()));
    EXPECT_TRUE(finish(clock, start.setRegistered(true)));
    EXPECT_TRUE(finish(clock, start.registered()));
    // The line breaks on both sides of the expected text make it a whole line, and the space in
    // the path shows that the quotes are needed.
    const QString text = QString::fromUtf8(readFile(entry));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/tarn vpn/tarn_vpn\" --autostart\n")))
        << text.toStdString();

    // Runs the real desktop-file-validate, so the tool must be installed: if it cannot start,
    // waitForFinished returns false and the test stops here. This wait is in real time, not on the
    // manual clock.
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), { entry });
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

    EXPECT_TRUE(finish(clock, start.setRegistered(false)));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(finish(clock, start.registered()));
    // Off again, with nothing to remove, is what was asked for.
    EXPECT_TRUE(finish(clock, start.setRegistered(false)));
}

TEST_F(XdgAutostart, AFolderThatCannotBeMadeFailsTheSwitch)
{
    // A plain file stands where the parent folder would have to be, so creating the folder fails
    // whatever rights the test runs with.
    writeFile(home.path() + QStringLiteral("/blocked"), "x");
    ManualClock clock;
    XdgAutostartSignInStart start(
        QStringLiteral("/usr/bin/tarn-vpn"), home.path() + QStringLiteral("/blocked/autostart"));
    EXPECT_FALSE(finish(clock, start.setRegistered(true)));
    EXPECT_FALSE(finish(clock, start.registered()));
}

// Paths a launcher would otherwise split or expand reach it as the one word they are.
TEST(AutostartEntry, QuotesTheExecutableAsTheDesktopEntryRulesAsk)
{
    struct Case {
        QString path;
        QString exec;
    };
    // Two layers of escaping add up in the last case. Quoting puts a backslash before a quote,
    // dollar, backtick or backslash, and the string rules of the entry then double each backslash:
    // a quote ends up behind two backslashes, and one backslash becomes four. A percent sign is
    // doubled instead, because a single one starts a field code.
    const Case cases[] = {
        { "/usr/bin/tarn-vpn", R"(Exec="/usr/bin/tarn-vpn" --autostart)" },
        { "/home/a b/tarn", R"(Exec="/home/a b/tarn" --autostart)" },
        { R"(/x/"q"$`\%)", R"(Exec="/x/\\"q\\"\\$\\`\\\\%%" --autostart)" },
    };
    for (const Case& c : cases) {
        const QString entry = autostartEntry(c.path);
        EXPECT_TRUE(entry.contains(u'\n' + c.exec + u'\n')) << entry.toStdString();
    }
}

TEST(StartsHidden, OnlyAStartAtSignInWithATrayToComeBackFrom)
{
    struct Case {
        QStringList arguments;
        bool tray;
        bool hidden;
    };
    // The flag counts at any position but only as a whole argument: after a link it still hides
    // the window, while "--autostart=1" does not.
    const Case cases[] = {
        { { "--autostart" }, true, true },
        { { "--autostart" }, false, false }, // nothing would bring the window back
        { {}, true, false },
        { { "dovedur:x", "--autostart" }, true, true },
        { { "--autostart=1" }, true, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(startsHidden(c.arguments, c.tray), c.hidden)
            << c.arguments.join(u' ').toStdString() << c.tray;
}

} // namespace
