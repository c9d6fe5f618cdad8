#pragma once

#include <QCoroTask>

// The virtual network adapters the core creates and sometimes leaves behind.
class TunnelAdapters {
public:
    virtual ~TunnelAdapters() = default;

    // Removes the program's adapters that no longer work, or with includeActive every one of
    // them, a working one too. Never fails; gives up waiting on a hung removal after a limit.
    virtual QCoro::Task<> removeStale(bool includeActive) = 0;
    // Whether an interface of the machine carries the core's adapter address; false when the
    // interfaces cannot be listed.
    virtual bool present() const = 0;
};
