#pragma once

#include "core/process_runner.h"
#include "engine/proxy_setting.h"
#include "engine/proxy_switch_queue.h"
#include "engine/system_proxy.h"

#include <QString>

#include <memory>
#include <vector>

// The system proxy of a Linux desktop: the settings its programs read, each switched in turn
// (KDE's and GNOME's on Plasma, where GTK programs read GNOME's). The environment is never
// touched: programs already running do not see it, and it outlives a crash.
class DesktopSystemProxy final : public SystemProxy {
public:
    explicit DesktopSystemProxy(std::vector<std::unique_ptr<ProxySetting>> settings);
    // Switches still queued end now (close() has normally done that already); a running one
    // stops at its next step and never touches this object again.
    ~DesktopSystemProxy() override;
    DesktopSystemProxy(const DesktopSystemProxy&) = delete;
    DesktopSystemProxy& operator=(const DesktopSystemProxy&) = delete;

    QCoro::Task<> switchTo(bool on) override;
    QCoro::Task<> settled() override;
    void close() override { m_shared->queue.close(); }

private:
    // Shared with the switches in flight, which outlive this object when it goes mid-switch.
    struct Shared {
        ProxySwitchQueue queue;
        std::vector<std::unique_ptr<ProxySetting>> settings;
    };
    std::shared_ptr<Shared> m_shared;
};

// The settings a session's desktop reads, from XDG_CURRENT_DESKTOP (a colon-separated list,
// "ubuntu:GNOME") and KDE_SESSION_VERSION. An unknown desktop gets GNOME's setting where its
// tool and schema exist, and nothing otherwise: the tunnel carries every program's traffic
// anyway, the proxy is only the second path.
std::vector<std::unique_ptr<ProxySetting>> desktopProxySettings(
    ProcessRunner& processes, const QString& currentDesktop, const QString& kdeSessionVersion);
