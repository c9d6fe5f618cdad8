/*
 * Lets an action await the user's choice in a modal sheet. open() names the sheet, announces it
 * and suspends the caller, while await_suspend() leaves a pointer to the pending answer in
 * m_waiting. choose() and dismiss() both end in close(), which stores the value, or nothing for a
 * dismissal, and resumes the caller.
 */
#include "ui/sheet_host.h"

#include "ui/home_texts.h"

namespace {
QVariantMap menuEntry(const QString& key, const QString& icon, const QString& text, bool danger)
{
    return { { QStringLiteral("key"), key }, { QStringLiteral("icon"), icon },
        { QStringLiteral("text"), text }, { QStringLiteral("danger"), danger } };
}
} // namespace

SheetHost::~SheetHost()
{
    // An action still waiting for an answer gets "dismissed" rather than waiting forever.
    dismiss();
}

// Five entries are unconditional; a subscription adds refresh and delete, and offerQuit adds one
// more, so the menu has five to eight. Just the two switches carry an "on" member.
QVariantList SheetHost::menuEntriesFor(MenuFacts facts)
{
    const bool hasSubscription = facts.hasSubscription;
    QVariantList entries;
    if (hasSubscription)
        entries.append(
            menuEntry(menukey::kRefresh, QStringLiteral("refresh"), hometext::kMenuRefresh, false));
    entries.append(menuEntry(menukey::kPaste, QStringLiteral("clipboard"),
        hasSubscription ? hometext::kMenuReplace : hometext::kMenuPaste, false));
    entries.append(menuEntry(menukey::kBot, QStringLiteral("send"), hometext::kMenuBot, false));
    QVariantMap signIn = menuEntry(menukey::kSignIn, QStringLiteral("login"), hometext::kMenuSignIn, false);
    signIn.insert(QStringLiteral("on"), facts.startsAtSignIn);
    entries.append(signIn);
    QVariantMap killSwitch
        = menuEntry(menukey::kKillSwitch, QStringLiteral("lock"), hometext::kMenuKillSwitch, false);
    killSwitch.insert(QStringLiteral("on"), facts.killSwitch);
    killSwitch.insert(QStringLiteral("subtitle"), hometext::kMenuKillSwitchCaption);
    entries.append(killSwitch);
    entries.append(menuEntry(menukey::kLogs, QStringLiteral("archive"), hometext::kMenuLogs, false));
    if (hasSubscription)
        entries.append(menuEntry(menukey::kDelete, QStringLiteral("trash"), hometext::kMenuDelete, true));
    if (facts.offerQuit)
        entries.append(menuEntry(menukey::kQuit, QStringLiteral("power"), hometext::kMenuQuit, false));
    return entries;
}

QCoro::Task<std::optional<QString>> SheetHost::pickServer()
{
    return open(QStringLiteral("servers"));
}

QCoro::Task<std::optional<QString>> SheetHost::chooseMenuEntry(MenuFacts facts)
{
    // Filled before open() signals the new sheet, so whoever reacts to that signal finds the
    // entries for these facts.
    m_menuEntries = menuEntriesFor(facts);
    return open(QStringLiteral("menu"));
}

QCoro::Task<std::optional<QString>> SheetHost::open(QString sheet)
{
    // Sheets are modal, so a new one only opens over a stale request: that one is dismissed.
    dismiss();
    m_openSheet = sheet;
    Q_EMIT openSheetChanged();
    const std::optional<QString> answer = co_await Answer { *this, {}, {} };
    co_return answer;
}

// The Answer lives in the suspended coroutine's frame, so the pointer stored here must not be used
// once the coroutine has resumed.
void SheetHost::Answer::await_suspend(std::coroutine_handle<> handle) noexcept
{
    waiting = handle;
    host.m_waiting = this;
}

void SheetHost::choose(const QString& value)
{
    close(value);
}

void SheetHost::dismiss()
{
    close(std::nullopt);
}

void SheetHost::close(std::optional<QString> value)
{
    // A second choice or dismissal finds no open sheet and does nothing.
    if (m_openSheet.isEmpty())
        return;
    // Both members are cleared before the signal and the resume: the resumed action runs inside
    // this call and may open the next sheet, whose state would be wiped by clearing later.
    m_openSheet.clear();
    Answer* waiting = std::exchange(m_waiting, nullptr);
    Q_EMIT openSheetChanged();
    if (waiting) {
        waiting->value = std::move(value);
        waiting->waiting.resume();
    }
}
