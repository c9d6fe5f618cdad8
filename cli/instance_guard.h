#pragma once

#include <QString>
#include <QTcpServer>

// The window's single-instance port, held by tarnctl while it connects or changes the stored
// subscription. While it is held no window runs beside this tarnctl: a window started
// meanwhile hands its start over here and ends, and this says so on standard error. Taken
// already, a window (or another tarnctl that holds it) runs, and the command must not go on.
class InstanceGuard final {
public:
    // busyReason: what a window started meanwhile is told it waits for, e.g.
    // "tarnctl connect is running".
    explicit InstanceGuard(QString busyReason);
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    bool held() const { return m_server.isListening(); }

private:
    void answerWindows();

    QString m_busyReason;
    QTcpServer m_server;
};
