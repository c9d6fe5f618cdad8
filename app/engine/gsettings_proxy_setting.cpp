#include "engine/gsettings_proxy_setting.h"

#include "core/failure_text.h"
#include "core/log_categories.h"
#include "engine/core_contract.h"

namespace {

const QString kGSettings = QStringLiteral("gsettings");
const QString kProxySchema = QStringLiteral("org.gnome.system.proxy");
const QString kHttpSchema = QStringLiteral("org.gnome.system.proxy.http");
const QString kHttpsSchema = QStringLiteral("org.gnome.system.proxy.https");

// Values as gsettings reads and writes them (GVariant text).
QString quoted(const char* text)
{
    return u'\'' + QLatin1String(text) + u'\'';
}
const QString kManual = QStringLiteral("'manual'");
const QString kNone = QStringLiteral("'none'");
const QString kCoreHost = quoted(corecontract::kLoopbackHost);
const QString kCorePort = QString::number(corecontract::kProxyPort);

} // namespace

GSettingsProxySetting::GSettingsProxySetting(ProcessRunner& processes, Presence presence)
    : m_processes(processes)
    , m_presence(presence)
{
}

bool GSettingsProxySetting::Reading::namesTheCore() const
{
    return mode == kManual && host == kCoreHost && port == kCorePort;
}

QCoro::Task<std::optional<QString>> GSettingsProxySetting::get(QString schema, QString key)
{
    const QStringList arguments { QStringLiteral("get"), schema, key };
    ProcessResult result;
    try {
        result = co_await m_processes.run(kGSettings, arguments, engine::kSettingsToolLimit, OnTimeout::Kill);
    } catch (const ProcessStartError&) {
        co_return std::nullopt; // not installed: as unreadable as a missing schema
    }
    if (!result.finished || result.exitCode != 0)
        co_return std::nullopt;
    co_return QString::fromUtf8(result.standardOutput).trimmed();
}

QCoro::Task<std::optional<GSettingsProxySetting::Reading>> GSettingsProxySetting::read()
{
    const std::optional<QString> mode = co_await get(kProxySchema, QStringLiteral("mode"));
    if (!mode)
        co_return std::nullopt;
    const std::optional<QString> host = co_await get(kHttpSchema, QStringLiteral("host"));
    const std::optional<QString> port = co_await get(kHttpSchema, QStringLiteral("port"));
    co_return Reading { .mode = *mode, .host = host.value_or(QString()), .port = port.value_or(QString()) };
}

QCoro::Task<> GSettingsProxySetting::set(QString schema, QString key, QString value)
{
    // Its exit code says nothing about the commit; the read-back decides.
    const QStringList arguments { QStringLiteral("set"), schema, key, value };
    co_await m_processes.run(kGSettings, arguments, engine::kSettingsToolLimit, OnTimeout::Kill);
}

QCoro::Task<> GSettingsProxySetting::switchTo(bool on, const ProxySwitchQueue& queue)
{
    try {
        const std::optional<Reading> before = co_await read();
        if (!before) {
            if (m_presence == Presence::Expected)
                qCWarning(lcEngine).noquote() << "the GNOME proxy setting cannot be read with gsettings";
            else
                qCDebug(lcEngine).noquote() << "no GNOME proxy setting on this desktop";
            co_return;
        }
        // Someone else's proxy, or none, is left alone.
        if (!on && !before->namesTheCore())
            co_return;
        const QList<QStringList> writes = on
            ? QList<QStringList> { { kHttpSchema, QStringLiteral("host"), kCoreHost },
                  { kHttpSchema, QStringLiteral("port"), kCorePort },
                  { kHttpsSchema, QStringLiteral("host"), kCoreHost },
                  { kHttpsSchema, QStringLiteral("port"), kCorePort },
                  { kProxySchema, QStringLiteral("mode"), kManual } }
            : QList<QStringList> { { kProxySchema, QStringLiteral("mode"), kNone } };
        for (const QStringList& write : writes) {
            if (queue.isClosed())
                co_return;
            co_await set(write[0], write[1], write[2]);
        }
        const std::optional<Reading> after = co_await read();
        const bool taken = after && (on ? after->namesTheCore() : after->mode == kNone);
        if (!taken)
            qCWarning(lcEngine).noquote()
                << QStringLiteral(
                       "the GNOME proxy setting was not switched %1: it reads mode %2, host %3, port %4")
                       .arg(on ? QStringLiteral("on") : QStringLiteral("off"),
                           after ? after->mode : QStringLiteral("(unreadable)"),
                           after ? after->host : QString(), after ? after->port : QString());
    } catch (...) {
        // Switching the proxy never fails towards its caller.
        qCWarning(lcEngine).noquote() << "switching the GNOME proxy setting failed:" << failureText();
    }
}
