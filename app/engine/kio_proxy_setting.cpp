/*
 * Switches KDE's proxy by running its config tools and dbus-send as child processes, one after
 * another. switchTo() leads: to switch off it first reads the setting to see whose proxy it is,
 * then both directions write their keys and finally announce the change. A failed write or a
 * closed queue ends the sequence before the announcement. The helpers may throw when no tool can
 * be started; switchTo() catches that and logs it.
 */
#include "engine/kio_proxy_setting.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "engine/core_contract.h"

namespace {

// Ends with --key, so the key has to be the first argument appended; a write adds the value after
// it.
const QStringList kGroupArguments { QStringLiteral("--file"), QStringLiteral("kioslaverc"),
    QStringLiteral("--group"), QStringLiteral("Proxy Settings"), QStringLiteral("--key") };
const QString kCoreProxy = QStringLiteral("http://%1 %2")
                               .arg(QLatin1String(corecontract::kLoopbackHost))
                               .arg(corecontract::kProxyPort);

} // namespace

// Both versions are kept whatever is asked for, so first and last name different tools. A
// preferred version other than 6 puts 5 first.
KioProxySetting::KioProxySetting(ProcessRunner& processes, int preferredVersion)
    : m_processes(processes)
    , m_versions(preferredVersion == 6 ? QStringList { QStringLiteral("6"), QStringLiteral("5") }
                                       : QStringList { QStringLiteral("5"), QStringLiteral("6") })
{
}

// With tool "write" and version 6 preferred this tries kwriteconfig6, then kwriteconfig5. Only a
// failure to start leads to the second tool: a nonzero exit code or a timeout is returned as it
// is. If the second cannot start either, its ProcessStartError goes on to the caller.
QCoro::Task<ProcessResult> KioProxySetting::runConfigTool(QString tool, QStringList arguments)
{
    const QString preferred = QStringLiteral("k%1config%2").arg(tool, m_versions.first());
    try {
        co_return co_await m_processes.run(preferred, arguments, engine::kSettingsToolLimit, OnTimeout::Kill);
    } catch (const ProcessStartError&) {
        // Not installed: the other version's tool writes the same file.
    }
    // Stands after the handler because C++ allows no co_await inside a catch block.
    const QString other = QStringLiteral("k%1config%2").arg(tool, m_versions.last());
    co_return co_await m_processes.run(other, arguments, engine::kSettingsToolLimit, OnTimeout::Kill);
}

QCoro::Task<std::optional<QString>> KioProxySetting::read(QString key)
{
    const QStringList arguments = kGroupArguments + QStringList { key };
    const ProcessResult result = co_await runConfigTool(QStringLiteral("read"), arguments);
    // No value means the tool failed or timed out; a key that prints nothing comes back as an
    // empty string instead.
    if (!result.finished || result.exitCode != 0)
        co_return std::nullopt;
    co_return QString::fromUtf8(result.standardOutput).trimmed();
}

QCoro::Task<bool> KioProxySetting::write(QString key, QString value)
{
    const QStringList arguments = kGroupArguments + QStringList { key, value };
    const ProcessResult result = co_await runConfigTool(QStringLiteral("write"), arguments);
    const bool written = result.finished && result.exitCode == 0;
    if (!written)
        qCWarning(lcEngine).noquote()
            << QStringLiteral("writing %1 to KDE's proxy setting failed (%2)")
                   .arg(key,
                       result.finished ? QStringLiteral("exit code %1").arg(result.exitCode)
                                       : QStringLiteral("timed out"));
    co_return written;
}

// A failure here is only logged: the file is already written, and running programs merely have not
// been told.
QCoro::Task<> KioProxySetting::announce()
{
    // The signal KDE's own proxy dialog sends: running KIO programs read the file again.
    const QStringList arguments { QStringLiteral("--session"), QStringLiteral("--type=signal"),
        QStringLiteral("/KIO/Scheduler"), QStringLiteral("org.kde.KIO.Scheduler.reparseSlaveConfiguration"),
        QStringLiteral("string:") };
    const ProcessResult result = co_await m_processes.run(
        QStringLiteral("dbus-send"), arguments, engine::kSettingsToolLimit, OnTimeout::Kill);
    if (!result.finished || result.exitCode != 0)
        qCWarning(lcEngine).noquote() << "telling KDE's programs of the new proxy setting failed:"
                                      << QString::fromUtf8(result.standardError).trimmed();
}

QCoro::Task<> KioProxySetting::switchTo(bool on, const ProxySwitchQueue& queue)
{
    try {
        if (!on) {
            // Someone else's proxy, or none, is left alone.
            const std::optional<QString> current = co_await read(QStringLiteral("httpProxy"));
            if (!current || !current->contains(QLatin1String(corecontract::kLoopbackHost))
                || !current->contains(QString::number(corecontract::kProxyPort)))
                co_return;
        }
        // ProxyType comes last so that a failure on the way leaves the previous type in force
        // rather than switching to half-written addresses. Switching off changes the type alone;
        // the addresses stay in the file.
        const QList<QStringList> writes = on
            ? QList<QStringList> { { QStringLiteral("httpProxy"), kCoreProxy },
                  { QStringLiteral("httpsProxy"), kCoreProxy },
                  { QStringLiteral("ProxyType"), QStringLiteral("1") } }
            : QList<QStringList> { { QStringLiteral("ProxyType"), QStringLiteral("0") } };
        for (const QStringList& entry : writes) {
            // Asked before every write, since the queue can close while the previous tool runs.
            if (queue.isClosed())
                co_return;
            const bool written = co_await write(entry[0], entry[1]);
            if (!written)
                co_return;
        }
        if (queue.isClosed())
            co_return;
        co_await announce();
    } catch (...) {
        // Switching the proxy never fails towards its caller.
        qCWarning(lcEngine).noquote() << "switching KDE's proxy setting failed:" << failureText();
    }
}
