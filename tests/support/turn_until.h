#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Turns the test's event loop, on which real processes, sockets and buses answer, until done()
// holds or limitMs has passed; answers done().
inline bool turnUntil(const std::function<bool()>& done, int limitMs = 15000)
{
    QElapsedTimer spent;
    spent.start();
    while (!done() && spent.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}
