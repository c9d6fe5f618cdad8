#include "captured_warnings.h"
#include "desktop_vpn_fixture.h"

#include "core/input_limits.h"

#include <QDir>
#include <QRegularExpression>

#include <optional>

namespace {
// Kill by image name, which needs no recorded process id and so also reaches a core left over from
// an earlier run. The tests compare the whole list, so the order of the arguments counts.
const QStringList kOrphanKill { QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/IM"),
    QStringLiteral("tarn-core.exe") };
}

TEST_F(DesktopVpnTest, ConnectStartsTheCoreAndIsReadyAfterFourSecondsAlive)
{
    // Both toggles are off here because the defaults switch both on; the two false values expected
    // in builtWith further down depend on it.
    useToggles(false, false);
    TaskProbe<> connect(vpn->connect(links));
    // Checked before the clock moves: the status has to change within the connect call itself, not
    // after the first wait.
    EXPECT_EQ(values.status.value(), status::kConnecting);
    // One millisecond short of the 4400 ms total, so the single millisecond added further down
    // pins the exact moment of readiness.
    clock.advance(4399ms); // 400 ms settle + 4 s readiness
    EXPECT_EQ(values.status.value(), status::kConnecting);
    ASSERT_EQ(runner.children.size(), 1u);
    const ProcessSpec& launch = runner.children[0]->launch();
    const QString configPath = dataDir.filePath(QStringLiteral("tarn_singbox.json"));
    EXPECT_EQ(launch.arguments, (QStringList { QStringLiteral("run"), QStringLiteral("-c"), configPath }));
    EXPECT_EQ(QFileInfo(launch.program).absolutePath(), QDir(binDir.path()).absolutePath());
    // A prefix is compared, not the full name, so that a platform suffix such as .exe does not
    // matter.
    EXPECT_TRUE(QFileInfo(launch.program).fileName().startsWith(QStringLiteral("tarn-core")));
    EXPECT_EQ(launch.workingDirectory, binDir.path());
    EXPECT_EQ(launch.addedEnvironment,
        (QList<QPair<QString, QString>> {
            { QStringLiteral("ENABLE_DEPRECATED_LEGACY_DNS_SERVERS"), QStringLiteral("true") },
            { QStringLiteral("ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS"), QStringLiteral("true") } }));
    // Sent while the core is in its readiness wait, to show that output is logged before the
    // connect is done. The byte 0xff cannot occur in UTF-8, so a log that decoded and re-encoded
    // the text would not match below.
    runner.children[0]->emitStandardOutput("out\n");
    runner.children[0]->emitStandardError("err\xff\n");

    clock.advance(1ms);
    EXPECT_TRUE(connect.done());
    // The full history is compared, so a status published twice or an extra one in between fails
    // too.
    EXPECT_EQ(statuses, (std::vector<QString> { status::kConnecting, status::kConnected }));
    EXPECT_EQ(builtWith.at(0).links, links);
    EXPECT_FALSE(builtWith.at(0).ruDirect);
    EXPECT_FALSE(builtWith.at(0).bypass);
    // A fresh configuration is written as built: no second pass over its text.
    EXPECT_EQ(fileBytes(QStringLiteral("tarn_singbox.json")), QByteArray::fromStdString(builtConfig));
    EXPECT_EQ(textRewrites, 0);
    EXPECT_FALSE(values.bypassOn.value());
    EXPECT_EQ(pollStarts, 1);
    EXPECT_EQ(vpn->connectSource(), QStringLiteral("tarn"));
    EXPECT_TRUE(vpn->coreRunning());
    EXPECT_TRUE(vpn->proxyWanted());
    // The core's bytes go raw into the log after the one header line.
    const QByteArray log = fileBytes(QStringLiteral("singbox.log"));
    // The header is checked at its two ends because its middle is not fixed here. The leading line
    // break keeps it apart from whatever an earlier run left at the end of the log.
    EXPECT_TRUE(log.startsWith("\n=== connect ")) << log.toStdString();
    EXPECT_TRUE(log.endsWith(" ===\nout\nerr\xff\n")) << log.toStdString();
    // The old core was stopped first (nothing recorded, so only the image kill).
    EXPECT_EQ(runner.callsTo(QStringLiteral("taskkill")).front(), kOrphanKill);
}

TEST_F(DesktopVpnTest, TwoQuickConnectsLeaveOnlyTheSecondCore)
{
    TaskProbe<> first(vpn->connect(links));
    clock.advance(1500ms); // the first core is in its readiness wait
    TaskProbe<> second(vpn->connect(links));
    // Long enough for both: the second connect needs 4.4 s from here, and the first would have
    // become ready after another 2.9 s (4400 - 1500 ms) had it not been superseded.
    clock.advance(10s);
    EXPECT_TRUE(first.done() && second.done());
    ASSERT_EQ(runner.children.size(), 2u);
    EXPECT_FALSE(runner.children[0]->running());
    EXPECT_TRUE(runner.children[1]->running());
    // Both tasks finish, yet one "connected" is published: a superseded connect ends quietly
    // instead of failing or reporting success.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), status::kConnected), 1);
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_TRUE(vpn->coreRunning());
    // Replacing the first core is a wanted stop, so the debug log must not get a core= entry for
    // it.
    EXPECT_FALSE(debugLines().join(QLatin1Char('\n')).contains(QStringLiteral("core=")));
}

TEST_F(DesktopVpnTest, DisconnectDuringTheReadinessWaitWins)
{
    TaskProbe<> connect(vpn->connect(links));
    // 1.6 s into the readiness wait, after the 400 ms settle. The 10 s that follow run well past
    // the moment the connect would have become ready.
    clock.advance(2s);
    TaskProbe<> disconnect(vpn->disconnect());
    clock.advance(10s);
    EXPECT_TRUE(connect.done() && disconnect.done());
    EXPECT_EQ(runner.runningChildren(), 0);
    // The connect adds nothing after it is overtaken, neither a late "connected" nor a second
    // "disconnected".
    EXPECT_EQ(statuses, (std::vector<QString> { status::kConnecting, status::kDisconnected }));
    EXPECT_FALSE(vpn->coreRunning());
    EXPECT_EQ(pollStarts, 0);
}

// On a loaded Windows machine "taskkill /IM" can take seconds, or fail to end the core at all:
// the superseded connect's core is then still alive when its readiness wait ends, and only
// the connect's own check of its generation keeps it from declaring itself ready.
TEST_F(DesktopVpnTest, AConnectSupersededInItsReadinessWaitPublishesNothingWhateverTheKillDoes)
{
    enum class Newer { Disconnect, Connect };
    struct Case {
        const char* name;
        Newer newer;
        // How long the fake taskkill takes to return, and below it whether it really ends the
        // child. Together they cover a kill that comes late and one that has no effect.
        std::chrono::milliseconds killTakes;
        bool killEndsTheCore;
    };
    const Case cases[] = {
        { "disconnect, slow image kill", Newer::Disconnect, 3s, true },
        { "disconnect, image kill leaves the core", Newer::Disconnect, 0ms, false },
        { "newer connect, slow image kill", Newer::Connect, 3s, true },
        { "newer connect, image kill leaves the core", Newer::Connect, 0ms, false },
    };
    // Counts the registry writes that switch the proxy on, reading the value from the argument
    // after /d. Without a /d, indexOf gives -1 and the first argument, such as "query", is
    // compared instead, so the call is not counted.
    const auto proxySwitchesOn = [this] {
        return std::count_if(runner.calls.begin(), runner.calls.end(), [](const ProcessCall& call) {
            return call.program == QLatin1String("reg")
                && call.arguments.contains(QStringLiteral("ProxyEnable"))
                && call.arguments.value(call.arguments.indexOf(QStringLiteral("/d")) + 1)
                == QLatin1String("1");
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below use absolute counts and children[0], so the records of the previous row
        // have to go first.
        runner.calls.clear();
        runner.children.clear();
        statuses.clear();
        pollStarts = 0;
        runner.actOutTaskkill = c.killEndsTheCore;
        // The row is captured by value because this function stays in the runner after the loop,
        // when the table no longer exists.
        runner.reply = [this, c](const ProcessCall& call) {
            return call.program == QLatin1String("taskkill") ? FakeReply { .takes = c.killTakes }
                                                             : replyTo(call);
        };
        TaskProbe<> first(vpn->connect(links));
        // The first core starts after the old core's kill and the 400 ms settle; 2 s into its wait:
        clock.advance(c.killTakes + 400ms + 2s);
        ASSERT_EQ(runner.children.size(), 1u);
        ASSERT_TRUE(runner.children[0]->running());
        // Optional because the probe is created in one of two branches but has to live until the
        // checks after them.
        std::optional<TaskProbe<>> newer;
        if (c.newer == Newer::Disconnect)
            newer.emplace(vpn->disconnect());
        else
            newer.emplace(vpn->connect(links));
        clock.advance(60s);
        ASSERT_TRUE(first.done() && newer->done());

        // Whatever is counted below must come from the newer request alone: one of each after a
        // newer connect, none after a disconnect. A count of 2, or 1 after a disconnect, would
        // mean that the superseded connect went on past its wait.
        const bool connected = c.newer == Newer::Connect;
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), status::kConnected), connected ? 1 : 0);
        EXPECT_EQ(values.status.value(), connected ? status::kConnected : status::kDisconnected);
        EXPECT_EQ(pollStarts, connected ? 1 : 0);
        EXPECT_EQ(proxySwitchesOn(), connected ? 1 : 0);
        EXPECT_EQ(vpn->coreRunning(), connected);
        EXPECT_FALSE(debugLines().join(QLatin1Char('\n')).contains(QStringLiteral("core=")));
        // Brings the VPN back to disconnected, so that the next row's first connect finds no core
        // of this row to stop.
        TaskProbe<> end(vpn->disconnect());
        clock.advance(10s);
    }
}

TEST_F(DesktopVpnTest, ACoreThatDiesAtOnceGetsThreeAttemptsWithCleanUpInBetween)
{
    std::vector<Instant> startedAt;
    int run = 0;
    // The core dies inside its own start, before the connect can begin to wait for it. The run
    // number in its output later shows the order of the attempts in the log.
    runner.onStart = [&](FakeChildProcess& child) {
        startedAt.push_back(clock.now());
        child.emitStandardError(QStringLiteral("FATAL run %1\n").arg(++run).toUtf8());
        child.exit(1);
    };
    const Instant began = clock.now();
    TaskProbe<> connect(vpn->connect(links));
    clock.advance(30s);
    ASSERT_TRUE(connect.done());
    EXPECT_EQ(statuses, (std::vector<QString> { status::kConnecting, status::kDisconnected }));
    // The first start follows the 400 ms settle; the retries come 2 s apart, clean-up included, as
    // the fake kills take no time.
    EXPECT_EQ(startedAt, (std::vector<Instant> { began + 400ms, began + 2400ms, began + 4400ms }));
    // After each death: the image kill, then removal of every program adapter.
    int removals = 0;
    // The closing brace right after the name match is part of the searched text: it proves that
    // the filter has no further condition. The removal in cleanupStale adds a status condition and
    // would not be counted here.
    for (const auto& call : runner.calls)
        removals += call.program == QLatin1String("powershell")
            && call.arguments.last().contains(
                QStringLiteral("Where-Object { $_.FriendlyName -match 'tarn-tun' }"));
    // Three removals for three starts, so the last failed attempt is cleaned up as well, although
    // no retry follows it.
    EXPECT_EQ(removals, 3);
    EXPECT_EQ(runner.callsTo(QStringLiteral("taskkill")).size(), 4u); // stopCore + 3
    const QByteArray log = fileBytes(QStringLiteral("singbox.log"));
    // The header belongs to the connect, not to the attempt, so the output of the three runs
    // stands under a single one.
    EXPECT_EQ(log.count("=== connect "), 1);
    EXPECT_TRUE(log.endsWith(" ===\nFATAL run 1\nFATAL run 2\nFATAL run 3\n")) << log.toStdString();
    EXPECT_EQ(pollStarts, 0);
}

TEST_F(DesktopVpnTest, APortAnotherProgramHoldsIsTheCauseAfterTheLastDeath)
{
    runner.onStart = [&](FakeChildProcess& child) {
        // The core's own words name the port but not who holds it.
        child.emitStandardError("FATAL[0000] listen tcp 127.0.0.1:9192: bind: address already in use\n");
        portHolders[9192] = PortListener { 77, QStringLiteral("squatter") };
        child.exit(1);
    };
    TaskProbe<> connect(vpn->connect(links));
    clock.advance(30s);
    ASSERT_TRUE(connect.done());
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_EQ(values.startFailure.value(),
        StartFailure(
            StartFailure::Cause::PortTaken, QStringLiteral("127.0.0.1:9192"), QStringLiteral("squatter")));
    EXPECT_TRUE(fileBytes(QStringLiteral("singbox.log"))
                    .endsWith("tarn: 127.0.0.1:9192 is taken by squatter (process 77)\n"));

    // The next connect starts with no cause; without a holder the cause is the core's own line.
    portHolders.clear();
    TaskProbe<> again(vpn->connect(links));
    EXPECT_EQ(values.startFailure.value(), std::nullopt);
    portHolders.clear();
    runner.onStart = [&](FakeChildProcess& child) {
        child.emitStandardError("FATAL[0000] listen tcp 127.0.0.1:9192: bind: address already in use\n");
        child.exit(1);
    };
    clock.advance(30s);
    ASSERT_TRUE(again.done());
    EXPECT_EQ(values.startFailure.value(),
        StartFailure(StartFailure::Cause::CoreStopped,
            QStringLiteral("listen tcp 127.0.0.1:9192: bind: address already in use")));
}

TEST_F(DesktopVpnTest, ACoreThatCannotStartEndsTheConnectWithoutRetries)
{
    runner.failStart = true;
    TaskProbe<> connect(vpn->connect(links));
    clock.advance(10s);
    EXPECT_TRUE(connect.done());
    // A core that cannot be started is reported through the status; the task itself ends normally,
    // so callers get no exception from it.
    EXPECT_FALSE(connect.failed());
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    // No core ran, so there is no adapter to remove, unlike after a core that started and died.
    EXPECT_TRUE(runner.callsTo(QStringLiteral("powershell")).empty());
}

TEST_F(DesktopVpnTest, NoUsableLinkFallsBackToThePreviousConfiguration)
{
    struct Case {
        const char* name;
        bool previousFile;
        std::string built; // with buildFails false
        bool buildFails;
        QByteArray written; // empty: no connect
    };
    // The earlier file's text followed by the marks of the two rewrites. A fallback goes through
    // them, while a freshly built text is written unchanged, as the last row shows: its leading
    // space is kept and no mark is added.
    const QByteArray previous = "{\"previous\":1}+local+fragment";
    const Case cases[] = {
        { "build fails, no earlier file", false, {}, true, {} },
        { "build fails, earlier file", true, {}, true, previous },
        { "blank text, earlier file", true, " \n\t", false, previous },
        { "blank text, no earlier file", false, "  ", false, {} },
        // No-break and ideographic spaces are white space too, and only a decoded text shows it.
        { "Unicode spaces only, earlier file", true, "\xc2\xa0\xe3\x80\x80 ", false, previous },
        { "non-ASCII text, earlier file", true, " \xd0\x96", false, " \xd0\x96" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that connects leaves its own configuration behind, which would serve the next row
        // as an earlier file.
        QFile::remove(dataDir.filePath(QStringLiteral("tarn_singbox.json")));
        if (c.previousFile)
            writeFile(QStringLiteral("tarn_singbox.json"), "{\"previous\":1}");
        buildFails = c.buildFails;
        builtConfig = c.built;
        // Children pile up over the rows, so starts are counted as a difference.
        const auto startsBefore = runner.children.size();
        TaskProbe<> connect(vpn->connect(links));
        clock.advance(5s);
        ASSERT_TRUE(connect.done());
        const bool connects = !c.written.isEmpty();
        EXPECT_EQ(runner.children.size() - startsBefore, connects ? 1u : 0u);
        EXPECT_EQ(values.status.value(), connects ? status::kConnected : status::kDisconnected);
        if (connects) {
            EXPECT_EQ(fileBytes(QStringLiteral("tarn_singbox.json")), c.written);
        }
        TaskProbe<> disconnect(vpn->disconnect());
        clock.advance(1s);
    }
}

// The previous file is read whole on the main thread; one past the limit is not used.
TEST_F(DesktopVpnTest, APreviousConfigurationPastTheSizeLimitIsNotUsed)
{
    buildFails = true;
    // Under the limit: the small files of the table above.
    for (const qint64 size : { limits::kFallbackConfigBytes, limits::kFallbackConfigBytes + 1 }) {
        SCOPED_TRACE(size);
        QByteArray previous = "{\"previous\":1}";
        // Pads with spaces to the exact size. White space after a JSON value is allowed, so the
        // two files differ in length and not in meaning.
        previous.append(size - previous.size(), ' ');
        // Written anew for each size, because the connect of the first round replaces the file
        // with its rewritten text.
        writeFile(QStringLiteral("tarn_singbox.json"), previous);
        const auto startsBefore = runner.children.size();
        TaskProbe<> connect(vpn->connect(links));
        clock.advance(5s);
        ASSERT_TRUE(connect.done());
        // The limit itself still counts as usable; one byte more leaves nothing to fall back to,
        // so no core starts.
        const bool used = size <= limits::kFallbackConfigBytes;
        EXPECT_EQ(runner.children.size() - startsBefore, used ? 1u : 0u);
        EXPECT_EQ(values.status.value(), used ? status::kConnected : status::kDisconnected);
        TaskProbe<> disconnect(vpn->disconnect());
        clock.advance(1s);
    }
}

TEST_F(DesktopVpnTest, TogglesDecideRulesAndBypassAndHealingCanForceIt)
{
    struct Case {
        const char* name;
        bool storeFails;
        bool ruDirect, tlsFragment, healBypass;
        // expectBypassOn is the published value, expectFragment what the configuration gets. They
        // part when healing forces the bypass: the row "heal forces it" expects false and true, so
        // the user's toggle is still shown as off.
        bool expectRuDirect, expectBypassOn, expectFragment;
    };
    // In the last row the stored values are the reverse of what is expected: an unreadable store
    // means direct Russian sites (true, though false is stored) and no bypass (false, though true
    // is stored).
    const Case cases[] = {
        { "defaults", false, true, true, false, true, true, true },
        { "user off", false, false, false, false, false, false, false },
        { "heal forces it", false, true, false, true, true, false, true },
        { "store unreadable", true, false, true, false, true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useToggles(c.ruDirect, c.tlsFragment);
        preferences.failReads = c.storeFails;
        vpn->healCounters().healBypass = c.healBypass;
        // Starts from the opposite value, so a connect that does not publish the toggle fails the
        // check.
        values.bypassOn.set(!c.expectBypassOn);
        builtWith.clear();
        TaskProbe<> connect(vpn->connect(links));
        clock.advance(5s);
        ASSERT_TRUE(connect.done());
        EXPECT_EQ(builtWith.at(0).ruDirect, c.expectRuDirect);
        EXPECT_EQ(values.bypassOn.value(), c.expectBypassOn);
        EXPECT_EQ(builtWith.at(0).bypass, c.expectFragment);
        EXPECT_EQ(fileBytes(QStringLiteral("tarn_singbox.json")), QByteArray::fromStdString(builtConfig));

        // The same decision for the previous connect's file, which only the rewrites change.
        buildFails = true;
        // Set again so that the second connect starts from the same input, whatever the first one
        // did to the flag.
        vpn->healCounters().healBypass = c.healBypass;
        TaskProbe<> fallback(vpn->connect(links));
        clock.advance(5s);
        ASSERT_TRUE(fallback.done());
        // The first connect left builtConfig in the file, so the fallback yields that text plus
        // +local, and +fragment just in the rows where the first build was given the bypass.
        EXPECT_EQ(fileBytes(QStringLiteral("tarn_singbox.json")),
            QByteArray::fromStdString(builtConfig) + "+local" + (c.expectFragment ? "+fragment" : ""));
        buildFails = false;
        preferences.failReads = false;
    }
}

TEST_F(DesktopVpnTest, AnUnreadableStoreIsWarnedAboutButLeavesTheDecisionLogAlone)
{
    const auto connectOnce = [this](bool storeFails) {
        // The log is removed first, so that the lines returned for the two runs can be compared as
        // wholes.
        QFile::remove(dataDir.filePath(QStringLiteral("speed_debug.txt")));
        preferences.failReads = storeFails;
        CapturedWarnings warnings;
        TaskProbe<> connect(vpn->connect(links));
        clock.advance(5s);
        EXPECT_TRUE(connect.done());
        preferences.failReads = false;
        TaskProbe<> disconnect(vpn->disconnect());
        clock.advance(5s);
        return std::make_pair(warnings.in(QStringLiteral("tarn.engine")), debugLines());
    };
    const auto [readable, readableLog] = connectOnce(false);
    const auto [unreadable, unreadableLog] = connectOnce(true);
    EXPECT_TRUE(readable.isEmpty()) << readable.join(u'\n').toStdString();
    // Two warnings, one for each toggle, because they fall back in different directions. The list
    // is compared in order, the rule for Russian sites first.
    EXPECT_EQ(unreadable,
        QStringList(
            { QStringLiteral("loading the toggles failed, Russian sites go direct: injected read failure"),
                QStringLiteral("loading the toggles failed, the bypass stays off: injected read failure") }));
    EXPECT_EQ(unreadableLog, readableLog);
}

TEST_F(DesktopVpnTest, TheCoreLogIsCutBackBeforeTheHeader)
{
    QByteArray big(3 * 1024 * 1024, 'a');
    // Marks the last 512 KiB with another letter, so the check can tell which part was kept. Of
    // 3145728 bytes, the 2621440 before the mark have to go.
    big.replace(big.size() - 524288, 524288, QByteArray(524288, 'z'));
    writeFile(QStringLiteral("singbox.log"), big);
    connectReady();
    const QByteArray log = fileBytes(QStringLiteral("singbox.log"));
    EXPECT_EQ(log.left(524288), QByteArray(524288, 'z'));
    // The header sits directly behind the kept tail. If the log were cut after the header was
    // written, the tail would be shifted and the header would not start here.
    EXPECT_TRUE(log.mid(524288).startsWith("\n=== connect "));
}

TEST_F(DesktopVpnTest, DisconnectClearsTheHealStateStopsEverythingAndSaysDisconnected)
{
    connectReady();
    // Makes the system proxy look like the program's own, which is the condition for switching it
    // off on disconnect.
    proxyServer = QStringLiteral("127.0.0.1:12434");
    auto& heal = vpn->healCounters();
    heal = HealCounters { .healBypass = true, .healCount = 2, .reviveCount = 2, .nodeShift = 5 };
    // Held from before the disconnect, because its process id and final state are needed
    // afterwards. The calls are cleared next, so that kills[0] below belongs to the disconnect and
    // not to the connect.
    const auto core = runner.children.at(0);
    runner.calls.clear();
    pollStops = 0;
    TaskProbe<> disconnect(vpn->disconnect());
    clock.advance(1s);
    ASSERT_TRUE(disconnect.done());
    EXPECT_EQ(values.status.value(), status::kDisconnected);
    EXPECT_EQ(heal.healBypass, false);
    EXPECT_EQ(heal.healCount, 0);
    EXPECT_EQ(heal.reviveCount, 0);
    // The node shift outlives a disconnect, while the bypass flag and the two counters go back to
    // their start values.
    EXPECT_EQ(heal.nodeShift, 5);
    EXPECT_FALSE(core->running());
    EXPECT_TRUE(core->terminated);
    EXPECT_EQ(pollStops, 1);
    EXPECT_EQ(values.speed.value(), zeroSpeed());
    const auto kills = runner.callsTo(QStringLiteral("taskkill"));
    // The known core is killed by process id together with its children first; the kill by image
    // name then catches what is left.
    ASSERT_EQ(kills.size(), 2u);
    EXPECT_EQ(kills[0],
        (QStringList { QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/PID"),
            QString::number(core->pid()) }));
    EXPECT_EQ(kills[1], kOrphanKill);
    // The proxy was ours, so it is switched off.
    EXPECT_EQ(runner.callsTo(QStringLiteral("reg")).back().mid(3, 5),
        (QStringList { QStringLiteral("ProxyEnable"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
            QStringLiteral("/d"), QStringLiteral("0") }));
    EXPECT_FALSE(vpn->proxyWanted());
    EXPECT_TRUE(debugLines().isEmpty()); // a wanted stop is no exit
}

TEST_F(DesktopVpnTest, CleanupStaleKillsOrphansRemovesBrokenAdaptersAndWithdrawsTheProxy)
{
    proxyServer = QStringLiteral("127.0.0.1:12434");
    TaskProbe<> cleanup(vpn->cleanupStale());
    clock.advance(1s);
    ASSERT_TRUE(cleanup.done());
    ASSERT_EQ(runner.calls.size(), 4u);
    // Bounded like every taskkill: a hung one is killed and the start-up goes on.
    EXPECT_EQ(runner.calls[0],
        (ProcessCall { .program = QStringLiteral("taskkill"),
            .arguments = kOrphanKill,
            .limit = std::chrono::milliseconds(10s),
            .onTimeout = OnTimeout::Kill }));
    EXPECT_EQ(runner.calls[1].program, QStringLiteral("powershell"));
    EXPECT_TRUE(runner.calls[1].arguments.last().contains(QStringLiteral("-and $_.Status -ne 'OK'")));
    EXPECT_EQ(runner.calls[2].arguments.first(), QStringLiteral("query"));
    EXPECT_EQ(runner.calls[3].arguments.mid(3, 1), QStringList { QStringLiteral("ProxyEnable") });
}

TEST_F(DesktopVpnTest, ASupersededConnectNeverRemovesTheNewerConnectsAdapter)
{
    // The first connect's core dies at once; its orphan kill is slow, and the user connects
    // again while it runs.
    runner.onStart = [this](FakeChildProcess& core) {
        // Just the first core dies; the second one has to stay alive so that the newer connect can
        // become ready.
        if (runner.children.size() == 1)
            core.exit(1);
    };
    // A copy of the replies set so far, taken before the assignment below. The new function calls
    // this copy, not runner.reply, which would by then be itself.
    const auto slowKill = runner.reply;
    runner.reply = [slowKill](const ProcessCall& call) {
        FakeReply reply = slowKill(call);
        if (call.program == QLatin1String("taskkill"))
            reply.takes = 1500ms;
        return reply;
    };
    TaskProbe<> first(vpn->connect(links));
    // The first kill ends at 1.5 s and the core starts and dies at 1.9 s, so its orphan kill runs
    // until 3.4 s. At 2.5 s the second connect arrives in the middle of it.
    clock.advance(2500ms); // stop (1.5 s each kill), 400 ms, the core dies: its orphan kill runs
    ASSERT_EQ(runner.children.size(), 1u);
    ASSERT_EQ(runner.calls.back().arguments, kOrphanKill);
    // From this index on, a forced removal could hit the newer connect's adapter, no matter which
    // connect asked for it.
    const std::size_t callsBeforeSecond = runner.calls.size();
    TaskProbe<> second(vpn->connect(links));
    clock.advance(10s);
    ASSERT_TRUE(first.done());
    ASSERT_TRUE(second.done());
    for (std::size_t i = callsBeforeSecond; i < runner.calls.size(); ++i)
        EXPECT_NE(runner.calls[i].program, QStringLiteral("powershell"))
            << "forced removal after the newer connect";
    EXPECT_EQ(values.status.value(), status::kConnected);
    EXPECT_EQ(runner.runningChildren(), 1);
}

TEST_F(DesktopVpnTest, ProxyWantedFollowsTheRequestEvenWithoutTheTool)
{
    // With reg missing the proxy cannot be changed, yet both requests finish without failure and
    // without the clock moving. proxyWanted thus tells what was last asked for, not what the
    // system has.
    regMissing = true;
    proxyServer = QStringLiteral("127.0.0.1:12434");
    TaskProbe<> on(vpn->setSystemProxy(true));
    EXPECT_TRUE(on.done() && !on.failed());
    EXPECT_TRUE(vpn->proxyWanted());
    TaskProbe<> off(vpn->setSystemProxy(false));
    EXPECT_TRUE(off.done() && !off.failed());
    EXPECT_FALSE(vpn->proxyWanted());
}

// The configuration holds the control interface's secret: a new one for every connect, in a
// file only the user may read (an old file readable by others is replaced, not rewritten), and
// the poll asks with the secret of the core that runs.
TEST_F(DesktopVpnTest, EveryConnectWritesANewControlSecretOnlyTheUserCanRead)
{
    const QString configPath = dataDir.filePath(QStringLiteral("tarn_singbox.json"));
    writeFile(QStringLiteral("tarn_singbox.json"), "{\"old\":1}");
    ASSERT_TRUE(QFile::setPermissions(configPath,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther));
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{64}$"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        TaskProbe<> connect(vpn->connect(links));
        clock.advance(5s);
        ASSERT_TRUE(connect.done());
        ASSERT_EQ(values.status.value(), status::kConnected);
        ASSERT_EQ(secrets.size(), std::size_t(round));
        EXPECT_TRUE(shape.match(QString::fromStdString(secrets.back())).hasMatch()) << secrets.back();
        EXPECT_EQ(vpn->controlSecret(), secrets.back());
        EXPECT_EQ(QFile::permissions(configPath),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        EXPECT_EQ(fileBytes(QStringLiteral("tarn_singbox.json")), QByteArray::fromStdString(builtConfig));
    }
    EXPECT_NE(secrets[0], secrets[1]);
    // Never in the log the connect writes.
    for (const std::string& secret : secrets)
        EXPECT_FALSE(fileBytes(QStringLiteral("singbox.log")).contains(secret.c_str()));
}
