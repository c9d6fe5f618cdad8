#pragma once

#include "fake_process_runner.h"
#include "manual_clock.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

// The machine's tools as the engine meets them: the in-memory process runner on the manual
// clock records every call, "taskkill" really ends the fake children it names, a fake "reg"
// answers its query with the value the test holds in proxyServer, and "powershell" answers
// as scripted.
class WindowsToolsTest : public ::testing::Test {
protected:
    WindowsToolsTest()
    {
        runner.reply = [this](const ProcessCall& call) { return replyTo(call); };
    }

    FakeReply replyTo(const ProcessCall& call)
    {
        if (call.program == QLatin1String("reg") && call.arguments.value(0) == QLatin1String("query")) {
            if (proxyServer.isEmpty())
                return FakeReply { .exitCode = 1 };
            return FakeReply { .standardOutput
                = "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                  "Internet Settings\r\n    ProxyServer    REG_SZ    "
                    + proxyServer.toUtf8() + "\r\n\r\n" };
        }
        if (call.program == QLatin1String("reg") && regMissing)
            return FakeReply { .failToStart = true };
        if (call.program == QLatin1String("powershell"))
            return powershell;
        return {};
    }
    // Every tool run takes this long on the manual clock.
    void slowTools(std::chrono::milliseconds takes)
    {
        runner.reply = [this, takes](const ProcessCall& call) {
            FakeReply reply = replyTo(call);
            reply.takes = takes;
            return reply;
        };
    }
    // Each reg call as "verb value-name data".
    QStringList regOrder() const
    {
        QStringList order;
        for (const auto& arguments : runner.callsTo(QStringLiteral("reg")))
            order << arguments[0] + QLatin1Char(' ') + arguments[3] + QLatin1Char(' ')
                    + arguments.value(arguments.size() - 2);
        return order;
    }

    ManualClock clock;
    FakeProcessRunner runner { clock };
    QString proxyServer;
    bool regMissing = false;
    FakeReply powershell;
};

inline const QString kSettingsKey
    = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
