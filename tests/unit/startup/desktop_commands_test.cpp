/*
 * Checks the commands that startup hands to Windows tools: the PowerShell line that stops other
 * instances and the "reg" calls that register the link scheme. The fake runner records each call
 * and answers as the test sets it, the manual clock passes the time, and TaskProbe tells whether
 * the coroutine has ended or failed, so no real tool is started. Both jobs wait at most ten
 * seconds for a call, but they differ at the limit: the PowerShell command is left running, while
 * a hung "reg" is killed.
 */
#include "captured_warnings.h"
#include "fake_process_runner.h"
#include "manual_clock.h"
#include "task_probe.h"

#include "startup/instance_killer.h"
#include "startup/protocol_registration.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Replies built field by field: g++ warns about designated initialisers that skip members.
FakeReply replyWhere(const std::function<void(FakeReply&)>& set)
{
    FakeReply reply;
    set(reply);
    return reply;
}

QString killCommandFor(const QString& path)
{
    // The script is the last argument, after "-Command"; 4242 stands for the program's own process
    // id.
    return killOtherInstancesArguments(path, 4242).last();
}

TEST(KillOtherInstances, BuildsTheExactPowerShellCall)
{
    // The filter on the id keeps the program from stopping itself, since its own process has the
    // same name as the others.
    EXPECT_EQ(killOtherInstancesArguments(R"(C:\Program Files\TARN VPN\tarn_vpn.exe)", 4242),
        (QStringList { "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
            "Get-Process -Name 'tarn_vpn' -ErrorAction SilentlyContinue | Where-Object { $_.Id -ne "
            "4242 } | ForEach-Object { Stop-Process -Id $_.Id -Force -ErrorAction "
            "SilentlyContinue }" }));
}

TEST(KillOtherInstances, TheNameStaysANameWhateverTheFileIsCalled)
{
    struct Case {
        QString path;
        QString quotedName;
    };
    // Inside single quotes PowerShell reads a doubled quote as a plain one, so a' becomes 'a'''
    // and the name cannot end the string early. PowerShell takes the curly quote U+2019 for a
    // single quote too, so it is doubled as well. Only one ".exe" is dropped: tarn.exe.exe gives
    // tarn.exe.
    const Case cases[] = {
        { R"(C:\Apps\TARN_VPN.EXE)", "'TARN_VPN'" }, // extension in capitals still dropped, case kept
        { "/opt/tarn/tarn_vpn", "'tarn_vpn'" },
        { R"(C:\x\tarn.exe.exe)", "'tarn.exe'" },
        { R"(C:\x\it's.exe)", "'it''s'" },
        { R"(C:\x\a'; Stop-Computer; '.exe)", "'a''; Stop-Computer; '''" },
        { QStringLiteral("C:\\x\\it\u2019s.exe"), QStringLiteral("'it\u2019\u2019s'") },
    };
    for (const auto& c : cases) {
        const QString command = killCommandFor(c.path);
        EXPECT_TRUE(command.startsWith("Get-Process -Name " + c.quotedName + " -ErrorAction"))
            << c.path.toStdString() << " -> " << command.toStdString();
    }
}

TEST(KillOtherInstances, IsReleasedAfterTenSecondsAndSwallowsEveryFailure)
{
    ManualClock clock;
    FakeProcessRunner runner(clock);
    runner.reply = [](const ProcessCall&) { return replyWhere([](FakeReply& r) { r.hang = true; }); };
    TaskProbe<> hanging(killOtherInstances(runner, "/opt/tarn/tarn_vpn", 1));
    // Stopping one millisecond short and then adding it pins the release to exactly ten seconds.
    clock.advance(9999ms);
    EXPECT_FALSE(hanging.done());
    clock.advance(1ms);
    EXPECT_TRUE(hanging.done());
    EXPECT_FALSE(hanging.failed());
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].limit, 10s);
    EXPECT_TRUE(runner.killedAtLimit.empty()) << "the command is left to finish its work";
    EXPECT_EQ(runner.leftRunning().size(), 1u);

    // A tool that cannot start ends the task at once, with no time passing. The count of two below
    // includes the hung call from before.
    runner.reply = [](const ProcessCall&) { return replyWhere([](FakeReply& r) { r.failToStart = true; }); };
    TaskProbe<> missing(killOtherInstances(runner, "/opt/tarn/tarn_vpn", 1));
    EXPECT_TRUE(missing.done());
    EXPECT_FALSE(missing.failed());
    EXPECT_EQ(runner.callsTo("powershell").size(), 2u);
}

TEST(ProtocolRegistration, RunsTheFourRegCallsInOrderWithTheExecutablePath)
{
    ManualClock clock;
    FakeProcessRunner runner(clock);
    runner.reply = [](const ProcessCall&) {
        return replyWhere([](FakeReply& r) { r.exitCode = 1; });
    }; // exit codes are ignored
    TaskProbe<> probe(registerWindowsProtocol(runner, R"(C:\Program Files\TARN VPN\tarn_vpn.exe)"));
    ASSERT_TRUE(probe.done());

    // "/ve" writes a key's default value, and the empty "URL Protocol" value is what marks the key
    // as a link scheme for Windows. The path is quoted because it contains spaces, and "%1" is
    // quoted so that the link arrives as one argument.
    const std::vector<QStringList> expected {
        { "add", R"(HKCU\Software\Classes\dovedur)", "/ve", "/d", "URL:TARN VPN", "/f" },
        { "add", R"(HKCU\Software\Classes\dovedur)", "/v", "URL Protocol", "/d", "", "/f" },
        { "add", R"(HKCU\Software\Classes\dovedur\DefaultIcon)", "/ve", "/d",
            R"("C:\Program Files\TARN VPN\tarn_vpn.exe",0)", "/f" },
        { "add", R"(HKCU\Software\Classes\dovedur\shell\open\command)", "/ve", "/d",
            R"("C:\Program Files\TARN VPN\tarn_vpn.exe" "%1")", "/f" },
    };
    EXPECT_EQ(runner.callsTo("reg"), expected);
}

TEST(ProtocolRegistration, WaitsForEachCallAndStopsQuietlyWhenRegCannotStart)
{
    ManualClock clock;
    FakeProcessRunner runner(clock);
    runner.reply = [&](const ProcessCall&) {
        return replyWhere([&](FakeReply& r) {
            // The call is already recorded when its reply is made, so a size of 2 means the second
            // call is the one that cannot start.
            r.failToStart = runner.calls.size() == 2;
            r.takes = 1s;
        });
    };
    TaskProbe<> probe(registerWindowsProtocol(runner, "/opt/tarn/tarn_vpn"));
    EXPECT_EQ(runner.calls.size(), 1u) << "the next call waits for the first to end";
    clock.advance(1s);
    EXPECT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
    EXPECT_EQ(runner.calls.size(), 2u) << "nothing runs after a call that could not start";
}

// A "reg" that hangs (a registry filter, an antivirus holding the key) is killed at the
// tools' limit with one warning, and the commands after it still run.
TEST(ProtocolRegistration, AHungRegIsKilledAtItsLimitAndTheRestStillRuns)
{
    ManualClock clock;
    FakeProcessRunner runner(clock);
    runner.reply = [&](const ProcessCall&) {
        return replyWhere([&](FakeReply& r) { r.hang = runner.calls.size() == 2; });
    };
    const CapturedWarnings warnings;
    TaskProbe<> probe(registerWindowsProtocol(runner, "/opt/tarn/tarn_vpn"));
    // The first call returns at once and the second hangs, so just short of the limit there are
    // two calls. The last millisecond kills the second, and the other two finish within the same
    // step.
    clock.advance(9999ms);
    EXPECT_FALSE(probe.done());
    EXPECT_EQ(runner.calls.size(), 2u);
    clock.advance(1ms);
    EXPECT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
    ASSERT_EQ(runner.calls.size(), 4u);
    for (const ProcessCall& call : runner.calls)
        EXPECT_EQ(call.limit, 10s);
    // Killing is right for "reg", unlike the command that stops other instances: the next call
    // waits for this one, and nothing may stay behind.
    EXPECT_EQ(runner.killedAtLimit.size(), 1u);
    EXPECT_TRUE(runner.leftRunning().empty());
    EXPECT_EQ(warnings.in("tarn.startup").size(), 1) << warnings.lines().join('\n').toStdString();
}

} // namespace
