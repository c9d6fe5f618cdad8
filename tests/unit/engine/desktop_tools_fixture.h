#pragma once

#include "captured_warnings.h"
#include "fake_process_runner.h"
#include "manual_clock.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

// A Linux desktop's settings tools as the proxy pieces meet them, over the in-memory process
// runner on the manual clock. "gsettings" keeps GNOME's values ("schema key" → GVariant text)
// and, like the real tool, exits 0 from a set it could not commit; "kreadconfig5/6" and
// "kwriteconfig5/6" keep kioslaverc's "Proxy Settings" group and exit 2 when it is read-only;
// "dbus-send" fails without a session bus. Any tool can be missing, and any tool or one of its
// commands ("gsettings set") can hang.
class DesktopToolsTest : public ::testing::Test {
protected:
    DesktopToolsTest()
    {
        runner.reply = [this](const ProcessCall& call) { return replyTo(call); };
    }

    FakeReply replyTo(const ProcessCall& call)
    {
        if (missing.contains(call.program))
            return FakeReply { .failToStart = true };
        const bool hangs = hanging.contains(call.program)
            || hanging.contains(call.program + u' ' + call.arguments.value(0));
        FakeReply reply { .hang = hangs, .takes = toolsTake };
        const QStringList& a = call.arguments;
        if (call.program == QLatin1String("gsettings")) {
            if (!schemaPresent)
                reply.exitCode = 1;
            else if (a.value(0) == QLatin1String("get"))
                reply.standardOutput
                    = gnome.value(a.value(1) + u' ' + a.value(2), gnomeDefault(a.value(2))).toUtf8() + '\n';
            else if (a.value(0) == QLatin1String("set") && commits)
                gnome[a.value(1) + u' ' + a.value(2)] = a.value(3);
        } else if (call.program.startsWith(QLatin1String("kreadconfig"))) {
            reply.standardOutput = kio.value(a.value(5)).toUtf8() + '\n';
        } else if (call.program.startsWith(QLatin1String("kwriteconfig"))) {
            if (kioWritable)
                kio[a.value(5)] = a.value(6);
            else
                reply.exitCode = 2;
        } else if (call.program == QLatin1String("dbus-send") && !sessionBus) {
            reply.exitCode = 1;
        }
        return reply;
    }
    static QString gnomeDefault(const QString& key)
    {
        return key == QLatin1String("mode") ? QStringLiteral("'none'")
            : key == QLatin1String("port")  ? QStringLiteral("0")
                                            : QStringLiteral("''");
    }
    // GNOME's proxy as a user or another program left it.
    void gnomeProxy(const QString& mode, const QString& host, const QString& port)
    {
        gnome[QStringLiteral("org.gnome.system.proxy mode")] = mode;
        gnome[QStringLiteral("org.gnome.system.proxy.http host")] = host;
        gnome[QStringLiteral("org.gnome.system.proxy.http port")] = port;
    }
    QString gnomeMode() const
    {
        return gnome.value(QStringLiteral("org.gnome.system.proxy mode"), QStringLiteral("'none'"));
    }
    // Each gsettings set as "schema key value", in order.
    QStringList gnomeWrites() const
    {
        QStringList writes;
        for (const auto& arguments : runner.callsTo(QStringLiteral("gsettings")))
            if (arguments.value(0) == QLatin1String("set"))
                writes << arguments.mid(1).join(u' ');
        return writes;
    }
    // Each kwriteconfig run as "tool key value", in order.
    QStringList kioWrites() const
    {
        QStringList writes;
        for (const auto& call : runner.calls)
            if (call.program.startsWith(QLatin1String("kwriteconfig")))
                writes << call.program + u' ' + call.arguments.mid(5).join(u' ');
        return writes;
    }
    int signalsSent() const { return int(runner.callsTo(QStringLiteral("dbus-send")).size()); }
    QStringList warnings() const { return captured.in(QStringLiteral("tarn.engine")); }

    ManualClock clock;
    FakeProcessRunner runner { clock };
    CapturedWarnings captured;
    QMap<QString, QString> gnome;
    QMap<QString, QString> kio;
    bool schemaPresent = true;
    bool commits = true;
    bool kioWritable = true;
    bool sessionBus = true;
    QSet<QString> missing;
    QSet<QString> hanging; // "program" or "program command"
    std::chrono::milliseconds toolsTake { 0 };
};
