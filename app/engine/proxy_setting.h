#pragma once

#include "engine/proxy_switch_queue.h"

#include <QCoroTask>

#include <chrono>

// One desktop's own proxy setting, switched with that desktop's tools.
class ProxySetting {
public:
    virtual ~ProxySetting() = default;

    // Points the setting at the core's mixed port, or takes it away while it still names that
    // port. Never fails: a failure leaves one warning. Stops at its next step once the queue
    // is closed.
    virtual QCoro::Task<> switchTo(bool on, const ProxySwitchQueue& queue) = 0;
};

namespace engine {

// A desktop's settings tool that has not ended by then is killed: the switch goes on.
inline constexpr std::chrono::milliseconds kSettingsToolLimit { 5000 };

} // namespace engine
