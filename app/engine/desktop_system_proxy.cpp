#include "engine/desktop_system_proxy.h"

#include "engine/gsettings_proxy_setting.h"
#include "engine/kio_proxy_setting.h"

#include <algorithm>

DesktopSystemProxy::DesktopSystemProxy(std::vector<std::unique_ptr<ProxySetting>> settings)
    : m_shared(std::make_shared<Shared>(Shared { .queue = {}, .settings = std::move(settings) }))
{
}

DesktopSystemProxy::~DesktopSystemProxy()
{
    m_shared->queue.close();
}

QCoro::Task<> DesktopSystemProxy::switchTo(bool on)
{
    // Once the queue is closed this object may be gone: only the shared part is touched.
    const auto shared = m_shared;
    const auto turn = co_await shared->queue.enter();
    if (turn != ProxySwitchQueue::Turn::Go)
        co_return;
    const ProxySwitchQueue::HeldTurn held { shared->queue };
    for (const auto& setting : shared->settings) {
        if (shared->queue.isClosed())
            co_return;
        co_await setting->switchTo(on, shared->queue);
    }
}

QCoro::Task<> DesktopSystemProxy::settled()
{
    const auto shared = m_shared;
    co_await shared->queue.settled();
}

std::vector<std::unique_ptr<ProxySetting>> desktopProxySettings(
    ProcessRunner& processes, const QString& currentDesktop, const QString& kdeSessionVersion)
{
    // Desktops whose programs read GNOME's setting (MATE's own schema is not written).
    static const QStringList gnomeReaders { QStringLiteral("GNOME"), QStringLiteral("Unity"),
        QStringLiteral("Cinnamon"), QStringLiteral("X-Cinnamon"), QStringLiteral("Budgie"),
        QStringLiteral("XFCE"), QStringLiteral("Pantheon"), QStringLiteral("MATE") };
    const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
    const auto named
        = [&desktops](const QString& name) { return desktops.contains(name, Qt::CaseInsensitive); };

    std::vector<std::unique_ptr<ProxySetting>> settings;
    if (named(QStringLiteral("KDE"))) {
        const int version = kdeSessionVersion.trimmed() == QLatin1String("6") ? 6 : 5;
        settings.push_back(std::make_unique<KioProxySetting>(processes, version));
        settings.push_back(
            std::make_unique<GSettingsProxySetting>(processes, GSettingsProxySetting::Presence::Expected));
        return settings;
    }
    const bool gnomeReader = std::any_of(gnomeReaders.begin(), gnomeReaders.end(), named);
    settings.push_back(std::make_unique<GSettingsProxySetting>(processes,
        gnomeReader ? GSettingsProxySetting::Presence::Expected : GSettingsProxySetting::Presence::Optional));
    return settings;
}
