#include "engine/helper_traffic_guard.h"

#include "core/log_categories.h"
#include "core/one_shot.h"
#include "engine/core_contract.h"
#include "engine/traffic_guard_contract.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Measured: the helper has its table in place within 15 ms; a helper that has not said so by then is
// treated as one that failed.
constexpr auto kHeldWait = 2s;

// The private networks and the special ranges the core's "ip_is_private" keeps direct.
constexpr const char* kPrivateRanges[] = {
    "10.0.0.0/8",
    "100.64.0.0/10",
    "169.254.0.0/16",
    "172.16.0.0/12",
    "192.168.0.0/16",
    "224.0.0.0/4",
    "255.255.255.255/32",
    "fc00::/7",
    "fe80::/10",
    "ff00::/8",
};

} // namespace

QByteArray linuxGuardSettings()
{
    QByteArray text = QByteArrayLiteral("mark ") + QByteArray::number(guardcontract::kCoreRoutingMark)
        + QByteArrayLiteral("\ninterface ") + corecontract::kTunInterfaceName + '\n';
    for (const char* range : kPrivateRanges)
        text += QByteArrayLiteral("direct ") + range + '\n';
    text += QByteArrayLiteral("direct ") + corecontract::kTunRouteExclude + '\n';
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
    if (m_helper)
        co_return;
    const quint64 turn = ++m_turn;
    const auto answered = OneShot::create();
    const auto said = std::make_shared<QByteArray>();
    const auto complaint = std::make_shared<QByteArray>();
    ChildOutput output {
        .standardOutput =
            [answered, said](QByteArrayView bytes) {
                said->append(bytes);
                if (said->contains(QByteArray(guardcontract::kHeldLine) + '\n'))
                    answered->set();
            },
        .standardError = [complaint](QByteArrayView bytes) { complaint->append(bytes.first(std::min<qsizetype>(bytes.size(), 4096))); },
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
    if (helper->hasExited())
        answered->set();
    if (turn != m_turn) {
        // Lifted while the helper started.
        helper->closeInput();
        helper->terminate();
        co_return;
    }
    m_helper = helper;
    co_await OneShot::waitFor(answered, m_clock, kHeldWait);
    if (turn != m_turn || said->contains(guardcontract::kHeldLine))
        co_return;
    qCWarning(lcEngine).noquote() << "traffic guard: the block could not be put in place:"
                                  << QString::fromUtf8(complaint->trimmed());
    lift();
}

void HelperTrafficGuard::lift()
{
    ++m_turn;
    if (const auto helper = std::exchange(m_helper, nullptr)) {
        helper->closeInput();
        helper->terminate();
    }
}
