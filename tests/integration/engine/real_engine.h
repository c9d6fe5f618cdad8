#pragma once

#include "engine/desktop_vpn.h"
#include "live_processes.h"
#include "manual_clock.h"
#include "memory_preferences.h"
#include "reconnect_loop_free.h"
#include "task_probe.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;

// The engine with the real process runner, the fake core copied into its own bin folder
// and the fake Windows tools first on PATH. Time runs on the manual clock, which the test
// moves in small steps while real process events are handled in between: the engine's
// seconds pass in milliseconds, and the children are real.
class RealEngineTest : public ::testing::Test {
protected:
    RealEngineTest()
    {
        const QString bin = QDir(binDir.path()).canonicalPath();
        QFile::copy(QStringLiteral(TARN_FAKE_CORE), bin + QStringLiteral("/tarn-core"));
        QFile::setPermissions(
            bin + QStringLiteral("/tarn-core"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QByteArray(TARN_ENGINE_FAKE_TOOLS) + ':' + savedPath);
        qputenv("TARN_FAKE_TOOL_LOG", work.filePath(QStringLiteral("tools.log")).toUtf8());
        qputenv("TARN_FAKE_REGISTRY", work.filePath(QStringLiteral("registry.json")).toUtf8());
        qputenv("TARN_FAKE_TASKKILL_SCOPE", bin.toUtf8());
        qputenv("TARN_FAKE_CORE_MODES", work.filePath(QStringLiteral("modes")).toUtf8());
        processes = makeSystemProcessRunner(clock);
        vpn = std::make_unique<DesktopVpn>(DesktopVpnDeps{
            .clock = clock,
            .preferences = preferences,
            .values = values,
            .config = CoreConfigFunctions{
                .build = [this](const QStringList &, bool, qint64, bool, const std::string &) { return config; },
                .useLocalRuleSets = [](const std::string &c) { return c; },
                .applyBypass = [](const std::string &c, bool) { return c; },
            },
            .linksToConnect = [this] { return links; },
            .appSupportDir = [this] { return dataDir.path(); },
            .platform = windowsToolsPlatform(clock, *processes, bin, [] { return QStringList{}; }),
        });
    }
    ~RealEngineTest() override
    {
        // Nothing of this engine may still be in flight when it goes: let a last disconnect
        // and the queued proxy switches finish.
        TaskProbe<> stop(vpn->disconnect());
        runUntil([&] { return stop.done(); });
        TaskProbe<> settled(vpn->waitProxySettled());
        runUntil([&] { return settled.done(); });
        run(1s);
        killScopedCores();
        qputenv("PATH", savedPath);
    }

    // Moves the manual clock in 100 ms steps, letting real events in for a few ms each.
    void run(std::chrono::milliseconds manual, std::chrono::milliseconds realPerStep = 5ms)
    {
        for (auto passed = 0ms; passed < manual; passed += 100ms) {
            QEventLoop loop;
            QTimer::singleShot(realPerStep, &loop, &QEventLoop::quit);
            loop.exec();
            clock.advance(100ms);
        }
    }
    template <typename T>
    void runUntilDone(const TaskProbe<T>& task, std::chrono::milliseconds limit = 120s,
        std::chrono::milliseconds realPerStep = 5ms)
    {
        for (auto passed = 0ms; !task.done() && passed < limit; passed += 100ms)
            run(100ms, realPerStep);
        ASSERT_TRUE(task.done());
    }

    // Runs until the condition holds (or a generous limit passes, for a busy machine).
    template <typename Condition> void runUntil(Condition condition, std::chrono::milliseconds limit = 60s)
    {
        for (auto passed = 0ms; !condition() && passed < limit; passed += 100ms)
            run(100ms, 20ms);
    }

    void setModes(const QByteArray& modes) const
    {
        QFile file(work.filePath(QStringLiteral("modes")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(modes);
    }
    QJsonObject registry() const
    {
        QFile file(work.filePath(QStringLiteral("registry.json")));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QString registryValue(const QString& name) const
    {
        return registry().value(name).toArray().at(1).toString();
    }
    void setRegistry(const QByteArray& json) const
    {
        QFile file(work.filePath(QStringLiteral("registry.json")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json);
    }
    // Every recorded tool call, as its argument list with the tool's name first.
    QList<QStringList> toolCalls() const
    {
        QFile file(work.filePath(QStringLiteral("tools.log")));
        file.open(QIODevice::ReadOnly);
        QList<QStringList> calls;
        for (const QByteArray& line : file.readAll().split('\n')) {
            QStringList call;
            for (const QJsonValue& value : QJsonDocument::fromJson(line).array())
                call << value.toString();
            if (!call.isEmpty())
                calls << call;
        }
        return calls;
    }
    QByteArray coreLog() const
    {
        QFile file(dataDir.filePath(QStringLiteral("singbox.log")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Fake cores still alive in this test's bin folder.
    QList<pid_t> scopedCores() const
    {
        return liveProcessesOf(QDir(binDir.path()).canonicalPath() + QStringLiteral("/tarn-core"));
    }
    bool reconnectLoopFree()
    {
        return ::reconnectLoopFree(*vpn, links, dataDir.filePath(QStringLiteral("speed_debug.txt")));
    }
    void killScopedCores() const
    {
        for (const pid_t pid : scopedCores())
            ::kill(pid, SIGKILL);
    }

    QTemporaryDir binDir;
    QTemporaryDir dataDir;
    QTemporaryDir work;
    QByteArray savedPath;
    ManualClock clock;
    MemoryPreferences preferences;
    ConnectionValues values;
    std::string config = "{\"inbounds\":[{\"type\":\"mixed\",\"tag\":\"mixed-in\",\"listen\":\"127.0.0.1\","
                         "\"listen_port\":12434}],"
                         "\"experimental\":{\"clash_api\":{\"external_controller\":\"127.0.0.1:9192\"}}}";
    QStringList links { QStringLiteral("vless://node") };
    std::unique_ptr<ProcessRunner> processes;
    std::unique_ptr<DesktopVpn> vpn;
};
