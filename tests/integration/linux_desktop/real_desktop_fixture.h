#pragma once

#include "captured_warnings.h"
#include "core/clock.h"
#include "core/process_runner.h"
#include "engine/desktop_system_proxy.h"
#include "private_session.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

// The system proxy of a session on `desktop`, over the real process runner and real time,
// inside a private session.
class RealDesktopTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.up()) << "dbus-run-session gave no bus"; }

    std::unique_ptr<DesktopSystemProxy> proxyOn(const QString& desktop, const QString& kdeVersion = {})
    {
        return std::make_unique<DesktopSystemProxy>(desktopProxySettings(*processes, desktop, kdeVersion));
    }
    // Runs one switch to its end, real events in between.
    void switchTo(SystemProxy& proxy, bool on)
    {
        TaskProbe<> switched(proxy.switchTo(on));
        QElapsedTimer spent;
        spent.start();
        while (!switched.done() && spent.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(switched.done());
        ASSERT_FALSE(switched.failed());
    }
    // GNOME's value as a fresh gsettings reads it.
    static QString gnome(const QString& schema, const QString& key)
    {
        return PrivateSession::run(QStringLiteral("gsettings"), { QStringLiteral("get"), schema, key });
    }
    static void setGnome(const QString& schema, const QString& key, const QString& value)
    {
        PrivateSession::run(QStringLiteral("gsettings"), { QStringLiteral("set"), schema, key, value });
    }
    QStringList warnings() const { return captured.in(QStringLiteral("tarn.engine")); }

    PrivateSession session;
    SystemClock clock;
    std::unique_ptr<ProcessRunner> processes = makeSystemProcessRunner(clock);
    CapturedWarnings captured;
};
