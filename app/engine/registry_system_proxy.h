#pragma once

#include "core/process_runner.h"
#include "engine/proxy_switch_queue.h"
#include "engine/system_proxy.h"

#include <memory>

// The current user's proxy settings in the Windows registry, written with the "reg" tool.
// Switching on writes ProxyEnable 1, the core's address and the "<local>" bypass; switching
// off writes ProxyEnable 0, and only when the registry still names the core's address (or the
// query hung and could not tell).
class RegistrySystemProxy final : public SystemProxy {
public:
    explicit RegistrySystemProxy(ProcessRunner& processes);
    // Switches still queued end now (close() has normally done that already); a running one
    // stops at its next step and never touches this object again.
    ~RegistrySystemProxy() override;
    RegistrySystemProxy(const RegistrySystemProxy&) = delete;
    RegistrySystemProxy& operator=(const RegistrySystemProxy&) = delete;

    QCoro::Task<> switchTo(bool on) override;
    QCoro::Task<> settled() override;
    void close() override { m_queue->close(); }

private:
    ProcessRunner& m_processes;
    // Shared with the switches in flight, which outlive this object when it goes mid-switch.
    std::shared_ptr<ProxySwitchQueue> m_queue = std::make_shared<ProxySwitchQueue>();
};
