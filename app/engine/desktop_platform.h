#pragma once

#include "core/clock.h"
#include "core/process_runner.h"
#include "engine/core_processes.h"
#include "engine/system_proxy.h"
#include "engine/traffic_guard.h"
#include "engine/tunnel_adapters.h"

#include <QStringList>

#include <functional>
#include <memory>

// What the tunnel engine does to the machine outside the core's own work, one small piece per
// job; another desktop system brings pieces of its own.
struct DesktopPlatform {
    std::unique_ptr<SystemProxy> proxy;
    std::unique_ptr<TunnelAdapters> adapters;
    std::unique_ptr<CoreProcesses> cores;
    std::unique_ptr<TrafficGuard> guard = std::make_unique<NoTrafficGuard>();
};

// The pieces that run Windows' own tools ("reg", "powershell", "taskkill") by name.
// binDir: where tarn-core.exe lies; interfaceAddresses: every address of every non-loopback
// interface, as text (empty on failure).
DesktopPlatform windowsToolsPlatform(
    Clock& clock, ProcessRunner& processes, QString binDir, std::function<QStringList()> interfaceAddresses);
