/*
 * Drives the home screen's controller through taps, links, menu choices and refreshes, with fakes
 * in place of its services. The fakes record their calls; VPN calls carry the manual clock's
 * milliseconds, so "connect@800" checks order and timing at once. Time moves only when a test
 * advances it, and work that waits stays unfinished until then. initState is what takes over
 * links, starts the refreshes and lets toasts through, so most tests call it first. The group
 * names are aliases of one fixture and add no behaviour.
 */
#include "captured_warnings.h"
#include "home_fixture.h"

#include "core/format_error.h"
#include "model/pro_settings.h"
#include "ui/home_texts.h"

using namespace std::chrono_literals;

namespace {
// The text carries the server count, so it fits only imports that bring two servers; the space
// before the unit is a non-breaking one and must match exactly.
const QString kAdded2 = QStringLiteral("Подписка добавлена: 2\u00A0серв.");

// The list holds a stub and nothing else, so the balance counts as over and there is no server to
// connect to.
TarnSubscription balanceOverSubscription()
{
    return makeSubscription({ QStringLiteral("⛔ Баланс закончился") });
}
} // namespace

using PowerToggle = HomeFixture;

TEST_F(PowerToggle, ConnectsAndIgnoresASecondTapWhileTheFirstRuns)
{
    controller.initState();
    subscriptions.sub = makeSubscription({ QStringLiteral("NL"), QStringLiteral("DE") });
    // The tap runs up to its first wait at once, so the controller is busy before any time passes.
    // The second tap falls into that wait and is dropped, not queued: one connect is recorded even
    // after the first has finished.
    controller.toggle();
    EXPECT_TRUE(controller.busy());
    controller.toggle();
    advance(100);
    EXPECT_EQ(vpn.calls, QStringList { QStringLiteral("connect@0") });
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(connection.status.value(), status::kConnected);

    controller.toggle(); // now on: the next tap disconnects
    advance(100);
    EXPECT_EQ(vpn.calls.last(), QStringLiteral("disconnect@100"));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(PowerToggle, TapWhileConnectingDisconnects)
{
    // An attempt under way counts as on, so the tap cancels it instead of starting another. The
    // status is set by hand, with no connect call to blur the record.
    connection.status.set(status::kConnecting);
    controller.toggle();
    advance(100);
    EXPECT_EQ(vpn.calls, QStringList { QStringLiteral("disconnect@0") });
}

TEST_F(PowerToggle, SubscriptionWithoutServersSaysSoAndFreesTheButton)
{
    subscriptions.sub = makeSubscription({});
    controller.initState();
    controller.toggle();
    // No time is advanced: the refusal comes before any waiting, so the button must be free as
    // soon as toggle() returns.
    EXPECT_TRUE(vpn.calls.isEmpty());
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(toasts, QStringList { hometext::kNoServers });
    EXPECT_EQ(connection.status.value(), status::kDisconnected);
}

TEST_F(PowerToggle, AFailedConnectOrDisconnectShowsTheSameToast)
{
    controller.initState();
    subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
    vpn.failConnect = true;
    controller.toggle();
    advance(100);
    // The failed connect left the VPN off, and a tap would try to connect again. Forcing the
    // connected status sends the second tap down the disconnect path.
    connectNow();
    vpn.failDisconnect = true;
    controller.toggle();
    advance(100);
    EXPECT_EQ(toasts, QStringList({ hometext::kConnectFailed, hometext::kConnectFailed }));
    EXPECT_FALSE(controller.busy());
}

TEST_F(PowerToggle, TheLadderGivingUpIsToldOncePerEnd)
{
    // The value is a running count, and a change of it is what gets told. A count reached before
    // initState is old news and gives no toast.
    connection.nothingAnswered.set(1); // before the screen: not for this window to tell
    controller.initState();
    connection.nothingAnswered.set(2);
    EXPECT_EQ(toasts, QStringList { hometext::kNothingAnswers });
    EXPECT_EQ(toasts.value(0).toStdString(),
        "Ни\u00A0один сервер не\u00A0отвечает\u00A0— VPN выключен. Проверьте интернет или обновите "
        "подписку и\u00A0включите снова.");
    // Time alone must not repeat the toast: after this wait and one more change the total is 2,
    // not 3.
    advance(10000);
    connection.nothingAnswered.set(3);
    EXPECT_EQ(toasts.size(), 2);
    controller.dispose();
    connection.nothingAnswered.set(4);
    EXPECT_EQ(toasts.size(), 2) << "a disposed screen says nothing";
}

// With the kill switch holding the network for the user's on, the press is the off that
// gives it back, whatever the status says; without the block an off status means on.
TEST_F(PowerToggle, WhileTheKillSwitchBlocksThePressIsTheOff)
{
    controller.initState();
    subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
    connection.blockedUntilTunnel.set(true);
    controller.toggle();
    advance(100);
    EXPECT_EQ(vpn.calls, QStringList { QStringLiteral("disconnect@0") });
    // The status is off in both halves of the test, so the block alone decides: lifting it turns
    // the same tap from disconnect into connect.
    connection.blockedUntilTunnel.set(false);
    controller.toggle();
    advance(100);
    EXPECT_EQ(vpn.calls.last(), QStringLiteral("connect@100"));
}

// An import, a server choice or the RU switch while blocked reconnect: the user's on stands.
TEST_F(PowerToggle, WhileTheKillSwitchBlocksAServerChoiceReconnects)
{
    controller.initState();
    subscriptions.sub = makeSubscription({ QStringLiteral("NL"), QStringLiteral("DE") });
    connection.blockedUntilTunnel.set(true);
    sheets.answer = QStringLiteral("DE");
    controller.pickServer();
    // Storing the choice takes until 100 and disconnecting until 200; the pause of 600 ms then
    // puts the connect at 800. The status never said connected, so the block alone causes the
    // reconnection.
    advance(2000);
    EXPECT_EQ(vpn.calls, QStringList({ QStringLiteral("disconnect@100"), QStringLiteral("connect@800") }));
}

TEST_F(PowerToggle, TheLadderGivingUpWithTheKillSwitchHoldingSaysHowToGetTheNetworkBack)
{
    controller.initState();
    // The block has to stand before the count changes, because the toast is chosen at that moment.
    // Here the text must not claim that the VPN is simply off, since the network stays shut until
    // the user presses stop.
    connection.blockedUntilTunnel.set(true);
    connection.nothingAnswered.set(1);
    EXPECT_EQ(toasts.value(0).toStdString(),
        "Ни\u00A0один сервер не\u00A0отвечает. Интернет заблокирован до\u00A0подключения VPN\u00A0— нажмите "
        "«СТОП», чтобы вернуть сеть.");
}

TEST_F(PowerToggle, ACoreWithoutTheRightToSetUpTheNetworkSaysWhatGrantsIt)
{
    controller.initState();
    subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
    // The refusal carries its kind and the path of the core, and both shape the toast: the path
    // ends up in the command the user is to run. This replaces the general text for a failed
    // connect.
    vpn.refuseConnect = CorePrivilegeGap { .kind = CorePrivilegeGap::Kind::NoCapability,
        .corePath = QStringLiteral("/opt/tarn/tarn-core") };
    controller.toggle();
    advance(100);
    EXPECT_EQ(toasts,
        QStringList { QStringLiteral(
            "Нет права настраивать сеть: у\u00A0ядра нет cap_net_admin. Выполните в\u00A0терминале: "
            "sudo setcap cap_net_admin=ep /opt/tarn/tarn-core") });
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(connection.status.value(), status::kDisconnected);
}

using Import = HomeFixture;

TEST_F(Import, ADeepLinkArrivingDuringAnImportIsDropped)
{
    controller.initState();
    advance(100); // the quiet start-up refresh
    subscriptions.importResult = makeSubscription({ QStringLiteral("NL"), QStringLiteral("DE") });
    links.deliverLink(QStringLiteral("dovedur://import?url=a"));
    EXPECT_TRUE(controller.importing());
    // This link is neither queued nor returned to the pending list for later: once the first
    // import is done, the record still holds that one alone.
    links.deliverLink(QStringLiteral("dovedur://import?url=b"));
    advance(100);
    EXPECT_EQ(subscriptions.imported, QStringList { QStringLiteral("dovedur://import?url=a") });
    EXPECT_EQ(toasts, QStringList { kAdded2 });
    EXPECT_FALSE(controller.importing());
}

TEST_F(Import, OfSeveralPendingLinksOnlyTheFirstIsImportedWhateverTheImportDoes)
{
    // The imports that do not wait are the hard cases: they are over before initState returns, so
    // the importing state no longer holds back the second link. The rest of the list has to be
    // discarded, not merely blocked by a running import.
    const struct {
        const char* what;
        std::chrono::milliseconds delay;
        bool succeeds;
    } cases[] = {
        { "an import that waits", 100ms, true },
        { "an import that ends without waiting", 0ms, true },
        { "an import that fails without waiting", 0ms, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clock, links and subscriptions are new for each case, so neither the time nor the
        // imports of one case reach the next; the other services are the fixture's.
        ManualClock localClock;
        LinkDelivery localLinks;
        FakeSubscriptions localSubscriptions { localClock };
        localSubscriptions.delay = c.delay;
        if (c.succeeds)
            localSubscriptions.importResult = makeSubscription({ QStringLiteral("NL") });
        HomeController local { HomeServices { localSubscriptions, vpn, connection, preferences, localLinks,
            sheets, desktop, oem, localClock, toaster, *supportLogs, signIn } };
        // Queued before initState, since that is when the controller collects the links that came
        // before it.
        for (const char* link : { "dovedur:first", "dovedur:second", "dovedur:third" })
            localLinks.appendPending(QString::fromLatin1(link));
        local.initState();
        // One second covers the longest import here, 100 ms, with room for a wrongly started
        // second and third one to show up in the record.
        localClock.advance(1s);
        EXPECT_EQ(localSubscriptions.imported, QStringList { QStringLiteral("dovedur:first") });
        EXPECT_TRUE(localLinks.pendingLinks().isEmpty());
        EXPECT_FALSE(local.importing());
        // The fixture's services outlive this controller, so it has to stop listening to them
        // before it goes out of scope.
        local.dispose();
    }
}

TEST_F(Import, WhileConnectedRestartsWithAPauseBetweenDisconnectAndConnect)
{
    controller.initState();
    subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
    connectNow();
    subscriptions.importResult = makeSubscription({ QStringLiteral("NL"), QStringLiteral("DE") });
    links.deliverLink(QStringLiteral("dovedur:x"));
    advance(100); // imported at 100
    advance(100); // disconnected at 200
    // Stops at 799, one millisecond short of the 600 ms pause that began when the disconnect
    // finished at 200. The next single millisecond must bring the connect.
    advance(599);
    EXPECT_EQ(vpn.calls, QStringList { QStringLiteral("disconnect@100") });
    EXPECT_TRUE(controller.importing()); // the import waits for the reconnection
    advance(1);
    EXPECT_EQ(vpn.calls.last(), QStringLiteral("connect@800"));
    advance(100);
    EXPECT_EQ(connection.status.value(), status::kConnected);
    EXPECT_FALSE(controller.importing());
    EXPECT_EQ(toasts, QStringList { kAdded2 });
}

TEST_F(Import, WithTheBalanceOverNeitherRestartsNorStops)
{
    controller.initState();
    connectNow();
    // Restarting would cut a working connection with no server to go back to, so the import leaves
    // the VPN alone. A refresh that finds the balance over does stop it; the difference is
    // deliberate in these tests.
    subscriptions.importResult = balanceOverSubscription();
    links.deliverLink(QStringLiteral("dovedur:x"));
    // Longer than the 800 ms a restart needs, so one started by mistake would be seen.
    advance(1000);
    EXPECT_TRUE(vpn.calls.isEmpty());
    EXPECT_EQ(toasts, QStringList { hometext::kAddedBalanceOver });
    EXPECT_EQ(connection.status.value(), status::kConnected);
}

TEST_F(Import, FailuresShowTheFormatErrorTextOrAPlainMessage)
{
    controller.initState();
    const QString formatText = QStringLiteral("Ключ не распознан");
    // The exception pointer keeps the error's type, which decides the toast: a FormatError is
    // shown in its own words, another failure gets the general text.
    subscriptions.importError = std::make_exception_ptr(FormatError(formatText));
    links.deliverLink(QStringLiteral("vless://broken"));
    advance(100);
    subscriptions.importError = nullptr; // importResult unset: a plain failure
    links.deliverLink(QStringLiteral("https://sub.example/x"));
    advance(100);
    EXPECT_EQ(toasts, QStringList({ formatText, hometext::kImportFailed }));
    EXPECT_FALSE(controller.importing());
}

using Paste = HomeFixture;

TEST_F(Paste, ClipboardCases)
{
    // Blank text counts as an empty clipboard, while text that is not a link gets a toast of its
    // own. In neither case does an import start.
    const struct {
        const char* clipboard;
        QString toast;
    } cases[] = {
        { "", hometext::kClipboardEmpty },
        { " \n\t ", hometext::kClipboardEmpty },
        { "hello, this is just text", hometext::kClipboardNotLink },
    };
    controller.initState();
    for (const auto& c : cases) {
        toasts.clear();
        desktop.clipboard = QString::fromUtf8(c.clipboard);
        controller.pasteFromClipboard();
        advance(100);
        EXPECT_EQ(toasts, QStringList { c.toast }) << c.clipboard;
    }
    EXPECT_TRUE(subscriptions.imported.isEmpty());
}

TEST_F(Paste, ImportsTheTrimmedTextNotItsNormalisedForm)
{
    controller.initState();
    subscriptions.importResult = makeSubscription({ QStringLiteral("NL"), QStringLiteral("DE") });
    // The capital in the path shows that the text is passed on as copied: just the surrounding
    // blanks and the line break go.
    desktop.clipboard = QStringLiteral("  https://sub.example/u/Abc \n");
    controller.pasteFromClipboard();
    advance(100);
    EXPECT_EQ(subscriptions.imported, QStringList { QStringLiteral("https://sub.example/u/Abc") });
    EXPECT_EQ(toasts, QStringList { kAdded2 });
}

using ServerChoice = HomeFixture;

TEST_F(ServerChoice, ChoosingTheSelectedEntryChangesNothing)
{
    controller.initState();
    subscriptions.sub = makeSubscription({ QStringLiteral("NL"), QStringLiteral("DE") });
    subscriptions.chosen = QStringLiteral("DE");
    connectNow();
    // An empty optional is a sheet closed without a choice; "DE" is the entry already chosen.
    // Neither may be stored again or cost the user a reconnection, and the 1000 ms would reveal
    // one.
    for (const auto& answer : { std::optional<QString>(QStringLiteral("DE")), std::optional<QString>() }) {
        sheets.answer = answer;
        controller.pickServer();
        advance(1000);
    }
    EXPECT_EQ(sheets.pickerOpened, 2);
    EXPECT_TRUE(subscriptions.selects.isEmpty());
    EXPECT_TRUE(vpn.calls.isEmpty());
}

TEST_F(ServerChoice, ANewChoiceIsStoredAndReconnectsAnActiveVpn)
{
    controller.initState();
    subscriptions.sub = makeSubscription({ QStringLiteral("NL"), QStringLiteral("DE") });
    connectNow();
    // An empty string is a real answer, unlike an empty optional, so it has to be stored and
    // applied. A check for empty text alone would mix the two up.
    sheets.answer = QString(); // automatic, while "DE" was chosen
    subscriptions.chosen = QStringLiteral("DE");
    controller.pickServer();
    advance(100);
    EXPECT_EQ(subscriptions.selects, QStringList { QString() });
    advance(800);
    // The choice is stored first, until 100; then come the disconnect until 200 and the pause of
    // 600 ms, so the new connection starts from the new choice.
    EXPECT_EQ(vpn.calls, QStringList({ QStringLiteral("disconnect@100"), QStringLiteral("connect@800") }));
}

TEST_F(ServerChoice, WithoutASubscriptionThePickerStaysShut)
{
    // Nothing is stored in this test, so there are no servers to list and the tap ends without
    // opening a sheet.
    controller.pickServer();
    EXPECT_EQ(sheets.pickerOpened, 0);
}

using Refreshes = HomeFixture;

TEST_F(Refreshes, BalanceFoundOverDisconnectsAnActiveVpnOnly)
{
    controller.initState();
    advance(100);
    subscriptions.sub = balanceOverSubscription();
    // initState hands the fake this callback for the hourly refresh. The test calls it by hand
    // instead of letting an hour pass, so it has to be there first.
    ASSERT_TRUE(subscriptions.autoRefreshCallback);
    subscriptions.autoRefreshCallback(); // disconnected: nothing to stop
    advance(100);
    EXPECT_TRUE(vpn.calls.isEmpty());
    connectNow();
    // The same callback and the same subscription as before; the connected status is the one
    // change, and now the VPN is stopped, at 200.
    subscriptions.autoRefreshCallback();
    advance(100);
    EXPECT_EQ(vpn.calls, QStringList { QStringLiteral("disconnect@200") });
    EXPECT_EQ(connection.status.value(), status::kDisconnected);
    EXPECT_TRUE(toasts.isEmpty()); // the program's own refreshes never speak
}

TEST_F(Refreshes, StartUpSyncsStartsTheHourlyRefreshAndRefreshesQuietly)
{
    subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
    subscriptions.refreshResult = balanceOverSubscription();
    connectNow();
    controller.initState();
    // These three happen inside initState before any waiting, so they are counted with no time
    // advanced; the refresh's result comes only later.
    EXPECT_EQ(vpn.syncs, 1);
    EXPECT_EQ(subscriptions.autoRefreshStarts, 1);
    EXPECT_EQ(subscriptions.refreshes, 1);
    advance(100); // the refresh finds the balance over: stop
    EXPECT_EQ(vpn.calls, QStringList { QStringLiteral("disconnect@100") });
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(Refreshes, ForegroundReturnRefreshesOnlyPastThirtyMinutes)
{
    // Without a subscription, or with one that has no download time, there is no age to compare
    // and a refresh is tried. Otherwise the age must be strictly over 30 minutes, which the last
    // two rows check to the microsecond.
    const struct {
        bool subscription;
        std::optional<std::chrono::microseconds> age;
        int refreshes;
    } cases[] = {
        { false, std::nullopt, 1 },
        { true, std::nullopt, 1 }, // never downloaded
        { true, 29min, 0 },
        { true, 30min, 0 }, // the boundary itself is still fresh
        { true, 30min + 1us, 1 },
    };
    controller.initState();
    advance(100);
    for (const auto& c : cases) {
        subscriptions.sub = c.subscription ? std::optional(makeSubscription({ QStringLiteral("NL") },
                                c.age ? std::optional(clock.now() - *c.age) : std::nullopt))
                                           : std::nullopt;
        // Counted as differences, because initState and the earlier rows have already added to
        // both totals.
        const int refreshesBefore = subscriptions.refreshes;
        const int syncsBefore = vpn.syncs;
        controller.didChangeAppLifecycleState(false); // any other state is ignored
        controller.didChangeAppLifecycleState(true);
        // The VPN state is synced on each return to the foreground, however fresh the subscription
        // is.
        EXPECT_EQ(vpn.syncs, syncsBefore + 1);
        EXPECT_EQ(subscriptions.refreshes - refreshesBefore, c.refreshes) << (c.age ? c.age->count() : -1);
        // Lets a refresh started by this row finish, so that it cannot run into the next one.
        advance(100);
    }
}

using Menu = HomeFixture;

TEST_F(Menu, RefreshReportsTheOutcome)
{
    controller.initState();
    advance(100);
    subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
    sheets.answer = menukey::kRefresh;
    controller.openMenu(); // a pasted key cannot be downloaded again: false
    advance(100);
    subscriptions.refreshResult = makeSubscription({ QStringLiteral("NL"), QStringLiteral("DE") });
    controller.openMenu();
    advance(100);
    // Both openings first say that the refresh runs and then how it ended, so the toasts come in
    // pairs.
    EXPECT_EQ(toasts,
        QStringList({ hometext::kRefreshing, hometext::kRefreshFailed, hometext::kRefreshing,
            hometext::kRefreshed }));
    // The recorded flag is true here because a subscription is stored; with none, as in the test
    // of a dismissed menu, it is false.
    EXPECT_EQ(sheets.menusOpened, QList<bool>({ true, true }));
}

TEST_F(Menu, DeleteDisconnectsThenForgets)
{
    controller.initState();
    advance(100);
    subscriptions.sub = makeSubscription({ QStringLiteral("NL") });
    connectNow();
    sheets.answer = menukey::kDelete;
    controller.openMenu();
    advance(100);
    // The disconnect goes out at once and the forgetting follows it, so the VPN is not left
    // running on a deleted subscription.
    EXPECT_EQ(vpn.calls, QStringList { QStringLiteral("disconnect@100") });
    EXPECT_EQ(subscriptions.clears, 1);
    // clears counts the request; the subscription itself is checked after another 100 ms, as
    // clearing takes time too.
    advance(100);
    EXPECT_FALSE(subscriptions.sub.has_value());
}

TEST_F(Menu, DismissedDoesNothingAndPasteAndBotAreHandled)
{
    controller.initState();
    advance(100);
    sheets.answer = std::nullopt;
    // No time is advanced in the three openings: dismissing, pasting from an empty clipboard and
    // opening the bot all end without waiting.
    controller.openMenu();
    sheets.answer = menukey::kPaste;
    controller.openMenu();
    sheets.answer = menukey::kBot;
    controller.openMenu();
    EXPECT_EQ(sheets.menusOpened, QList<bool>({ false, false, false }));
    EXPECT_EQ(toasts, QStringList { hometext::kClipboardEmpty });
    EXPECT_EQ(desktop.opened, QList<QUrl> { QUrl(hometext::kBotWebLink) });
}

TEST_F(Menu, QuitIsOfferedAsTheDesktopSaysAndEndsTheProgramThroughIt)
{
    controller.initState();
    advance(100);
    sheets.answer = std::nullopt;
    controller.openMenu();
    desktop.quitOffered = true;
    // The desktop is asked again at each opening, so a change after initState still reaches the
    // menu.
    controller.openMenu();
    EXPECT_EQ(sheets.quitOffered, QList<bool>({ false, true }));
    EXPECT_EQ(desktop.quits, 0);
    sheets.answer = menukey::kQuit;
    controller.openMenu();
    EXPECT_EQ(desktop.quits, 1);
    EXPECT_TRUE(vpn.calls.isEmpty()) << "the quit itself switches the VPN off, as the tray's does";
}

TEST_F(Menu, BatteryOpensAutostartOnlyForAnAggressiveMaker)
{
    QStringList methods;
    channels.setMethodHandler(OemHelper::kChannel, [&methods](MethodCall call) -> QCoro::Task<MethodReply> {
        methods.append(call.method);
        // The maker's answer is text with more than the bare name in it, so the match has to cope
        // with "xiaomi 13". The other methods get an empty success, which is enough for the
        // controller to go on.
        co_return MethodReply::success(call.method == QLatin1String("manufacturer")
                ? ChannelValue(QStringLiteral("xiaomi 13"))
                : ChannelValue());
    });
    controller.initState();
    sheets.answer = menukey::kBattery;
    controller.openMenu();
    advance(100);
    // The order matters: the battery page opens first, and the answer about the maker then decides
    // whether the autostart page follows.
    EXPECT_EQ(methods,
        QStringList({ QStringLiteral("openBattery"), QStringLiteral("manufacturer"),
            QStringLiteral("openAutostart") }));
    EXPECT_TRUE(toasts.isEmpty());
}

using TopUp = HomeFixture;

TEST_F(TopUp, RecheckTellsWhetherThePaymentArrived)
{
    // A refresh that fails says nothing about the payment, so it must not be told as pending,
    // although the stored balance is still over. Pending needs a refresh that worked and brought
    // stubs again.
    const struct {
        std::optional<TarnSubscription> afterRefresh;
        QString toast;
    } cases[] = {
        { std::nullopt, hometext::kRefreshFailed },
        { balanceOverSubscription(), hometext::kPaymentPending },
        { makeSubscription({ QStringLiteral("NL") }), hometext::kToppedUp },
    };
    controller.initState();
    advance(100);
    for (const auto& c : cases) {
        // Put back for each row, so that a new subscription from one refresh cannot decide the
        // next outcome.
        subscriptions.sub = balanceOverSubscription();
        subscriptions.refreshResult = c.afterRefresh;
        toasts.clear();
        controller.recheckTopUp();
        advance(100);
        EXPECT_EQ(toasts, QStringList({ hometext::kRefreshing, c.toast }));
    }
}

using Toggles = HomeFixture;

TEST_F(Toggles, RuDirectLoadsStoresAndReconnectsWhenActive)
{
    ProSettings stored;
    stored.ruDirect = false;
    // Set as well to show that storing one switch writes the others back as they were loaded.
    stored.tlsFragment = false;
    stored.save(preferences);
    controller.initState();
    advance(100);
    EXPECT_FALSE(controller.ruDirect());

    controller.setRuDirect(true); // disconnected: stored, no reconnection
    // Checked with no time advanced: the switch and the store change within the call, and with the
    // VPN off nothing follows.
    EXPECT_TRUE(controller.ruDirect());
    EXPECT_TRUE(ProSettings::load(preferences).ruDirect);
    EXPECT_FALSE(ProSettings::load(preferences).tlsFragment); // the others keep their values
    EXPECT_TRUE(toasts.isEmpty());

    connectNow();
    controller.setRuDirect(false);
    // The store needs no waiting here, so the disconnect goes out at once, at 100, and ends at
    // 200; 600 ms later, at 800, comes the connect.
    advance(800);
    EXPECT_EQ(toasts, QStringList { hometext::kApplying });
    EXPECT_EQ(vpn.calls, QStringList({ QStringLiteral("disconnect@100"), QStringLiteral("connect@800") }));
}

TEST_F(Toggles, UnreadableStoreKeepsTheSwitchOn)
{
    // A failed read must neither escape initState nor leave the switch off: on is what the
    // controller falls back to.
    preferences.failReads = true;
    controller.initState();
    EXPECT_TRUE(controller.ruDirect());
}

TEST_F(Toggles, SwallowedFailuresLeaveOneWarningEach)
{
    // These failures are kept from the user, so the log is the one place where they show. The
    // switches that cause them are put back in each case, which keeps one failure from adding a
    // warning to the next.
    const struct {
        const char* name;
        std::function<void()> act;
        QString warning;
    } cases[] = {
        { "unreadable toggles",
            [this] {
                preferences.failReads = true;
                controller.initState();
                preferences.failReads = false;
            },
            QStringLiteral("loading the toggles failed: injected read failure") },
        { "launcher throws",
            [this] {
                desktop.openThrows = true;
                controller.openBot();
                desktop.openThrows = false;
            },
            QStringLiteral("opening the bot failed: no launcher") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to exist before the action, or the warning would pass unseen. A new one per case
        // makes the comparison below mean exactly one warning.
        CapturedWarnings warnings;
        c.act();
        advance(100);
        EXPECT_EQ(warnings.in(QStringLiteral("tarn.ui")), QStringList { c.warning });
    }
}

using Bot = HomeFixture;

TEST_F(Bot, LauncherRefusalToastsButItsFailureIsSilent)
{
    controller.initState();
    desktop.openSucceeds = false;
    controller.openBot();
    desktop.openThrows = true;
    controller.openBot();
    // Two calls, one toast: a launcher that answers no gets the hint to open the bot by hand,
    // while one that throws leaves just a warning in the log.
    EXPECT_EQ(toasts, QStringList { hometext::kOpenBotYourself });
}

using Lifetime = HomeFixture;

TEST_F(Lifetime, DisposeHandsDeepLinksBackToThePendingList)
{
    controller.initState();
    EXPECT_TRUE(links.hasHomeLinkReceiver());
    controller.dispose();
    // With the receiver gone the link is kept in the pending list instead of being lost, and the
    // initState of a later controller can import it from there.
    links.deliverLink(QStringLiteral("dovedur:later"));
    EXPECT_EQ(links.pendingLinks(), QStringList { QStringLiteral("dovedur:later") });
    EXPECT_TRUE(subscriptions.imported.isEmpty());
}

TEST_F(Lifetime, ToastsAreSkippedOnceDetached)
{
    subscriptions.sub = makeSubscription({});
    // The same empty subscription gives a toast once initState has run; without it the message is
    // dropped, as there is no screen to show it on.
    controller.toggle(); // never attached
    EXPECT_TRUE(toasts.isEmpty());
}
