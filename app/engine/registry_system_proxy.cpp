#include "engine/registry_system_proxy.h"

#include "core/bounded_tool.h"
#include "core/failure_text.h"
#include "core/log_categories.h"
#include "engine/engine_constants.h"

using namespace engine;

namespace {

const QString kReg = QStringLiteral("reg");
const QString kInternetSettingsKey
    = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

QStringList regAdd(const QString& name, const QStringList& tail)
{
    return QStringList { QStringLiteral("add"), kInternetSettingsKey, QStringLiteral("/v"), name } + tail;
}

} // namespace

RegistrySystemProxy::RegistrySystemProxy(ProcessRunner& processes)
    : m_processes(processes)
{
}

RegistrySystemProxy::~RegistrySystemProxy()
{
    m_queue->close();
}

QCoro::Task<> RegistrySystemProxy::switchTo(bool on)
{
    // Everything the switch needs after its first wait is taken now: once the queue is closed
    // this object may be gone, and nothing of it is touched again.
    const auto queue = m_queue;
    ProcessRunner& processes = m_processes;
    const auto turn = co_await queue->enter();
    if (turn != ProxySwitchQueue::Turn::Go)
        co_return;
    const ProxySwitchQueue::HeldTurn held { *queue };
    try {
        if (!on) {
            // Someone else's proxy, or none, is left alone.
            const QStringList query { QStringLiteral("query"), kInternetSettingsKey, QStringLiteral("/v"),
                QStringLiteral("ProxyServer") };
            const ProcessResult current = co_await runTool(processes, kReg, query, lcEngine());
            // A query that hung says nothing of whose proxy it is; the core's left on would
            // leave the machine without network, someone else's switched off only pauses it.
            if (current.finished && !QString::fromLocal8Bit(current.standardOutput).contains(kProxyAddress))
                co_return;
        }
        const QStringList enable = regAdd(QStringLiteral("ProxyEnable"),
            { QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
                on ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("/f") });
        const QStringList server = regAdd(
            QStringLiteral("ProxyServer"), { QStringLiteral("/d"), kProxyAddress, QStringLiteral("/f") });
        const QStringList bypass = regAdd(QStringLiteral("ProxyOverride"),
            { QStringLiteral("/d"), QStringLiteral("<local>"), QStringLiteral("/f") });
        const QList<QStringList> writes
            = on ? QList<QStringList> { enable, server, bypass } : QList<QStringList> { enable };
        for (const QStringList& write : writes) {
            // A write killed at the limit may not have landed: it is given one more run.
            for (int run = 0; run < 2; ++run) {
                if (queue->isClosed())
                    co_return;
                const ProcessResult written = co_await runTool(processes, kReg, write, lcEngine());
                if (written.finished)
                    break;
            }
        }
    } catch (...) {
        // Switching the proxy never fails towards its caller.
        qCWarning(lcEngine).noquote() << "switching the system proxy failed:" << failureText();
    }
}

QCoro::Task<> RegistrySystemProxy::settled()
{
    const auto queue = m_queue;
    co_await queue->settled();
}
