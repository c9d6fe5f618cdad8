#pragma once

#include <QCoroTask>

// Points the machine's system proxy at the core's mixed port, or takes it away again.
//
// Switches run one at a time in the order asked, and one still waiting when a newer one is
// asked is dropped: only the latest request decides where the machine ends up. None of them
// ever fails towards its caller.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;

    // Switching off leaves a proxy that is not the core's (or none) alone.
    virtual QCoro::Task<> switchTo(bool on) = 0;
    // Completes once no switch runs or waits.
    virtual QCoro::Task<> settled() = 0;
    // Teardown: every switch still waiting ends now, a running one at its next step, and no
    // switch runs after it. Called while everything a switch's caller resumes into is alive.
    virtual void close() = 0;
};
