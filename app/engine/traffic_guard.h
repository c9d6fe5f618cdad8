#pragma once

#include <QCoroTask>

// Holds back the machine's traffic that would leave outside the tunnel while the tunnel is not
// up: everything but loopback, the core's own traffic, the tunnel adapter, DHCP and the ranges
// the configuration keeps direct. A hold ends with the program whatever way it ends, so the
// machine is never left offline.
class TrafficGuard {
public:
    virtual ~TrafficGuard() = default;

    // Completes once the block is in place, or once it could not be put in place (one line in
    // the log). A hold while held changes nothing. Never fails.
    virtual QCoro::Task<> hold() = 0;
    // Takes the block away at once, a hold still being put in place included (that hold then
    // completes without a block); nothing when none is held. Never fails.
    virtual void lift() = 0;
};

// For a system without a guard of its own: traffic flows as it would without one.
class NoTrafficGuard final : public TrafficGuard {
public:
    QCoro::Task<> hold() override { co_return; }
    void lift() override { }
};
