// tarnctl's subscription commands: the app's subscription features without the window,
// over the same preferences store.
#include "command_table.h"
#include "instance_guard.h"
#include "run_task.h"

#include "core/format_error.h"
#include "core/json.h"
#include "core/text.h"
#include "startup/app_context.h"
#include "startup/instance_constants.h"
#include "subscriptions/sub_store.h"
#include "subscriptions/subscription_constants.h"
#include "ui/home_texts.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Exit status for a command that was called properly but could not do its work. A wrong call
// returns what usageError gives instead, which the help text of select states as 2, so scripts can
// tell the two apart.
constexpr int kFailed = 1;

// Store errors and the like: the message on standard error, exit 1.
int failWith(const std::exception& error)
{
    printErr(QStringLiteral("tarnctl: ") + QString::fromUtf8(error.what()));
    return kFailed;
}

// Whether a command changes the stored subscription or choice.
enum class Store { Reads, Writes };

// Runs a command body with exactly `count` arguments; anything else is a usage error. A
// command that writes runs only while no window does: the window keeps the subscription and
// the choice in memory from its start and writes them back whole, so a change made beside it
// would stay unseen on its screen and could be overwritten by its next refresh. Held for the
// whole command, the window's port also keeps a window from starting halfway.
int withArguments(
    CommandCall& call, qsizetype count, const std::function<int(SubStore&)>& body, Store store = Store::Reads)
{
    // Both checks come before the guard and the body, so a wrong call neither takes the port nor
    // touches the store.
    if (call.arguments.size() < count)
        return usageError(QStringLiteral("missing argument"));
    // The index is in range because the size is above count here, and it names the first surplus
    // argument: with count 1 and the arguments "a b c", the message quotes b.
    if (call.arguments.size() > count)
        return usageError(QStringLiteral("unexpected argument '%1'").arg(call.arguments.at(count)));
    // Declared outside the if so that it outlives that block and is released when the function
    // returns, after the body has run. For a command that reads it stays empty, which is why such
    // a command also works beside an open window.
    std::optional<InstanceGuard> guard;
    if (store == Store::Writes) {
        guard.emplace(QStringLiteral("tarnctl is changing the subscription; start it again in a moment"));
        // The refusal comes before the body is called, so the store has not been touched yet.
        if (!guard->held()) {
            printErr(
                QStringLiteral("tarnctl: TARN VPN is running (127.0.0.1:%1 is taken), so the subscription "
                               "stays as it is: quit the app from its tray menu (or end tarnctl connect) "
                               "first, or make the change in the window.")
                    .arg(instance::kPort));
            return kFailed;
        }
    }
    try {
        // The body's return value becomes the exit status. What it throws, also out of a runTask
        // call inside it, ends in the handlers below, so the bodies need no try of their own.
        return body(*call.context.subStore);
    } catch (const FormatError& error) {
        // Handlers are tried in order, so this one stands before the general one. It prints the
        // message as it is, without the prefix failWith puts in front.
        printErr(error.message());
        return kFailed;
    } catch (const std::exception& error) {
        return failWith(error);
    }
}

int normalize(CommandCall& call)
{
    // The store parameter is unnamed because normalizeInput is static: nothing is loaded or saved.
    return withArguments(call, 1, [&](SubStore&) {
        // The argument count was checked by withArguments before the body runs, so first() has an
        // element to return.
        const auto normal = SubStore::normalizeInput(call.arguments.first());
        if (!normal) {
            printErr(subscription::kNotASubscriptionLink);
            return kFailed;
        }
        printOut(*normal);
        return 0;
    });
}

int parse(CommandCall& call)
{
    return withArguments(call, 0, [](SubStore&) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return usageError(QStringLiteral("cannot read standard input"));
        // An explicit array, because a default Json is null: input without a share link then
        // prints [] and not null.
        Json list = Json::array();
        for (const TarnServer& server : SubStore::parseLinks(text::decodeUtf8Lenient(input.readAll())))
            list.push_back(
                Json { { "link", json::toStd(server.link) }, { "name", json::toStd(server.name) } });
        printOut(json::fromStd(json::compact(list)));
        return 0;
    });
}

int fetch(CommandCall& call)
{
    return withArguments(call, 1, [&](SubStore& store) {
        // Works on the URL alone, without load(), so a stored subscription plays no part. An empty
        // result means the download yielded nothing; errors that are thrown go to withArguments.
        const std::optional<TarnSubscription> fetched = runTask(store.fetch(call.arguments.first()));
        if (!fetched) {
            printErr(subscription::kDownloadFailed);
            return kFailed;
        }
        printOut(json::fromStd(json::compact(fetched->toJson())));
        return 0;
    });
}

int import(CommandCall& call)
{
    return withArguments(
        call, 1,
        [&](SubStore& store) {
            store.load();
            // There is no failure value to test here: a failed import arrives as an exception, and
            // withArguments turns it into exit 1.
            const TarnSubscription imported = runTask(store.importLink(call.arguments.first()));
            // The words of the app's toast.
            if (imported.balanceOver())
                printOut(hometext::kAddedBalanceOver);
            else
                printOut(hometext::kAddedPrefix + QString::number(imported.usable().size())
                    + hometext::kAddedSuffix);
            // An exhausted balance changes the wording but not the status, since the import itself
            // went through.
            return 0;
        },
        Store::Writes);
}

int servers(CommandCall& call)
{
    return withArguments(call, 0, [](SubStore& store) {
        store.load();
        // Read after load(), which fills it. Without a subscription the command prints nothing and
        // still exits 0, the same as for one without usable servers.
        if (const TarnSubscriptionPtr current = store.sub.value()) {
            for (const TarnServer& server : current->usable())
                printOut(terminalSafe(server.name));
        }
        return 0;
    });
}

int selected(CommandCall& call)
{
    return withArguments(call, 0, [](SubStore& store) {
        store.load();
        printOut(terminalSafe(store.selectedLabel()));
        return 0;
    });
}

int select(CommandCall& call)
{
    return withArguments(
        call, 1,
        [&](SubStore& store) {
            const QString& name = call.arguments.first();
            if (name == QLatin1String("--auto")) {
                // An empty name stands for the automatic choice. This returns ahead of load() and
                // the name check, so it also works when no subscription is stored.
                store.select(QString());
                return 0;
            }
            store.load();
            const TarnSubscriptionPtr current = store.sub.value();
            // The match is exact and case-sensitive: "berlin" does not find "Berlin". A null
            // subscription stops at the first operand, so usable() is not reached.
            const bool known = current
                && std::ranges::any_of(
                    current->usable(), [&](const TarnServer& server) { return server.name == name; });
            // Both cases are usage errors, and the stored choice stays as it was because select()
            // comes after this check.
            if (!known)
                return usageError(current
                        ? QStringLiteral("no usable server is named '%1'; tarnctl servers lists them")
                              .arg(name)
                        : QStringLiteral("no subscription is stored; tarnctl import adds one"));
            store.select(name);
            return 0;
        },
        Store::Writes);
}

int refresh(CommandCall& call)
{
    return withArguments(
        call, 0,
        [](SubStore& store) {
            store.load();
            const TarnSubscriptionPtr current = store.sub.value();
            // Tested here, like the empty address below, because refresh() answers with a bare
            // bool that cannot say why it failed. With both ruled out, false can be reported as a
            // failed download.
            if (!current) {
                printErr(QStringLiteral("tarnctl: no subscription is stored; tarnctl import adds one"));
                return kFailed;
            }
            if (current->url.isEmpty()) {
                printErr(
                    QStringLiteral("tarnctl: the stored subscription was made from share links and has no "
                                   "address to download it from again"));
                return kFailed;
            }
            const bool refreshed = runTask(store.refresh());
            if (!refreshed)
                printErr(
                    QStringLiteral("tarnctl: the download failed (3 attempts); the stored subscription is "
                                   "unchanged"));
            return refreshed ? 0 : kFailed;
        },
        Store::Writes);
}

int clear(CommandCall& call)
{
    return withArguments(
        call, 0,
        [](SubStore& store) {
            // No load() and no check for a subscription first, so clearing when nothing is stored
            // also ends with 0.
            store.clear();
            return 0;
        },
        Store::Writes);
}

// Each entry ties a command's name, usage line and help text to the function above that runs it.
// The help texts promise exit codes and output, so a change to a handler's return values has to be
// repeated here.
const CommandRegistration registrations[] = {
    CommandRegistration { { QStringLiteral("normalize"), QStringLiteral("normalize TEXT"),
        QStringLiteral(
            "Prints TEXT as the app reads it: a subscription URL or share links, also from a dovedur: "
            "link. Exit 1 when it is neither."),
        normalize } },
    CommandRegistration { { QStringLiteral("parse"), QStringLiteral("parse"),
        QStringLiteral("Reads share links from standard input and prints the servers as one JSON array of "
                       "{\"link\",\"name\"} objects."),
        parse } },
    CommandRegistration { { QStringLiteral("fetch"), QStringLiteral("fetch URL"),
        QStringLiteral("Downloads a subscription (3 attempts) and prints it in its stored JSON form, without "
                       "storing it. Exit 1 when the download yields nothing."),
        fetch } },
    CommandRegistration { { QStringLiteral("import"), QStringLiteral("import TEXT"),
        QStringLiteral(
            "Imports a subscription URL, dovedur: link or share links exactly like the app: stores it, "
            "resets the server choice to automatic and prints the outcome. Exit 1 on failure. Like select, "
            "refresh and clear, refused (exit 1) while the app runs: quit it from the tray first."),
        import } },
    CommandRegistration { { QStringLiteral("servers"), QStringLiteral("servers"),
        QStringLiteral("Prints the names of the usable servers, one a line, in list order."), servers } },
    CommandRegistration { { QStringLiteral("selected"), QStringLiteral("selected"),
        QStringLiteral("Prints the chosen server, or the label of the automatic choice."), selected } },
    CommandRegistration { { QStringLiteral("select"), QStringLiteral("select NAME | select --auto"),
        QStringLiteral(
            "Chooses the server named NAME (one of those tarnctl servers prints), or the automatic "
            "choice. Exit 2 for a name that is not there."),
        select } },
    CommandRegistration { { QStringLiteral("refresh"), QStringLiteral("refresh"),
        QStringLiteral("Downloads the stored subscription again. Exit 1, saying why, when nothing new was "
                       "stored (no subscription, one made from share links, or the download failed)."),
        refresh } },
    CommandRegistration { { QStringLiteral("clear"), QStringLiteral("clear"),
        QStringLiteral("Forgets the subscription and the server choice."), clear } },
};

} // namespace
