/*
 * Keeps a traffic block in place by running a helper process, which gets its rules on standard
 * input and reports on standard output. hold() starts it and waits for the held line, its exit or
 * the time limit, whichever comes first; lift() closes its input and terminates it. Both raise the
 * turn number, and hold() compares it after each wait to learn whether it was overtaken. A hold
 * that fails only logs and returns, so its caller gets no error.
 */
#include "engine/helper_traffic_guard.h"

#include "core/log_categories.h"
#include "core/one_shot.h"
#include "engine/core_contract.h"
#include "engine/guard_ranges.h"
#include "engine/traffic_guard_contract.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Measured: the helper has its table in place within 15 ms; one that has not said so by this
// limit is taken for one that failed.
constexpr auto kHeldWait = 2s;

} // namespace

QByteArray linuxGuardSettings()
{
    QByteArray text = QByteArrayLiteral("mark ") + QByteArray::number(guardcontract::kCoreRoutingMark)
        + QByteArrayLiteral("\ninterface ") + corecontract::kTunInterfaceName + '\n';
    for (const guardranges::DirectRange& range : guardranges::kDirectRanges)
        text += QByteArrayLiteral("direct ") + range.text + '\n';
    // The blank line marks the end of the list: the pipe stays open for as long as the block is
    // held, so no end of file can do that.
    return text + '\n';
}

HelperTrafficGuard::HelperTrafficGuard(Clock& clock, ProcessRunner& processes, QString binDir)
    : m_clock(clock)
    , m_processes(processes)
    , m_helperPath(binDir + QLatin1Char('/') + QLatin1String(guardcontract::kHelperFileName))
{
}

QCoro::Task<> HelperTrafficGuard::hold()
{
    // A helper that ended by itself (killed from outside) holds nothing: the next hold starts anew.
    if (m_helper && !m_helper->hasExited())
        co_return;
    const quint64 turn = ++m_turn;
    const auto answered = OneShot::create();
    // Shared with the output callbacks, which live on with the helper after this coroutine has
    // returned.
    const auto said = std::make_shared<QByteArray>();
    const auto complaint = std::make_shared<QByteArray>();
    ChildOutput output {
        .standardOutput =
            [answered, said](QByteArrayView bytes) {
                said->append(bytes);
                // Output can arrive in pieces, so the whole text so far is searched, and the
                // newline makes sure the line is complete.
                if (said->contains(QByteArray(guardcontract::kHeldLine) + '\n'))
                    answered->set();
            },
        .standardError =
            [complaint](QByteArrayView bytes) {
                complaint->append(bytes.first(std::min<qsizetype>(bytes.size(), 4096)));
            },
    };
    ProcessSpec launch;
    launch.program = m_helperPath;
    launch.standardInput = linuxGuardSettings();
    std::shared_ptr<ChildProcess> helper;
    try {
        helper = co_await m_processes.start(std::move(launch), std::move(output));
    } catch (const ProcessStartError& error) {
        qCWarning(lcEngine).noquote() << "traffic guard: the helper could not be started:" << error.what();
        co_return;
    }
    helper->onExit([answered](int) { answered->set(); });
    // Covers a helper that ended before the exit callback was registered; the wait below then
    // returns at once.
    if (helper->hasExited())
        answered->set();
    if (turn != m_turn) {
        // Lifted while the helper started.
        helper->closeInput();
        // m_helper was not set yet, so the lift could not reach this process; the hold has to end
        // it itself.
        helper->terminate();
        co_return;
    }
    m_helper = helper;
    co_await OneShot::waitFor(answered, m_clock, kHeldWait);
    if (turn != m_turn || said->contains(guardcontract::kHeldLine))
        co_return;
    qCWarning(lcEngine).noquote() << "traffic guard: the block could not be put in place:"
                                  << QString::fromUtf8(complaint->trimmed());
    // Also empties m_helper, so the next hold starts a new helper.
    lift();
}

void HelperTrafficGuard::lift()
{
    // Raised even without a helper, since a hold may still be waiting for its process to start.
    ++m_turn;
    if (const auto helper = std::exchange(m_helper, nullptr)) {
        helper->closeInput();
        helper->terminate();
    }
}
