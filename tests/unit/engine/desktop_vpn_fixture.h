#pragma once

#include "engine/desktop_vpn.h"
#include "memory_preferences.h"
#include "model/pro_settings.h"
#include "reconnect_loop_free.h"
#include "task_probe.h"
#include "windows_tools_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

// The engine on the manual clock with the Windows tools' pieces over the in-memory process
// runner (see WindowsToolsTest).
class DesktopVpnTest : public WindowsToolsTest {
protected:
    DesktopVpnTest()
    {
        // Listening starts before the engine is built, so a status set during its construction
        // would be recorded too.
        values.status.listen([this](const QString& s) { statuses.push_back(s); });
        vpn = makeVpn();
        vpn->setStatsPoll({ [this] { ++pollStarts; }, [this] { ++pollStops; } });
    }

    // A second engine is a second process's: it shares the machine but no connect.
    std::unique_ptr<DesktopVpn> makeVpn()
    {
        return std::make_unique<DesktopVpn>(DesktopVpnDeps{
            .clock = clock,
            .preferences = preferences,
            .values = values,
            .config = CoreConfigFunctions{
                .build = [this](const QStringList &l, bool ruDirect, qint64, bool bypass, const std::string &secret) {
                    builtWith.push_back({l, ruDirect, bypass});
                    secrets.push_back(secret);
                    if (buildFails)
                        throw std::runtime_error("bad vless key");
                    return builtConfig;
                },
                .useLocalRuleSets = [this](const std::string &config) {
                    ++textRewrites;
                    return config + "+local";
                },
                .applyBypass = [this](const std::string &config, bool on) {
                    ++textRewrites;
                    return on ? config + "+fragment" : config;
                },
            },
            .linksToConnect = [this] { return links; },
            .appSupportDir = [this] { return dataDir.path(); },
            .platform = windowsToolsPlatform(clock, runner, binDir.path(), [this] {
                ++interfaceListings;
                return addresses;
            }),
            // The machine's own sockets are not the test's: other tests hold the core's ports.
            .portListener = [this](int port) -> std::optional<PortListener> {
                const auto holder = portHolders.find(port);
                if (holder == portHolders.end())
                    return std::nullopt;
                return holder->second;
            },
        });
    }

    // Messages of speed_debug.txt without their time stamps.
    QStringList debugLines() const
    {
        QFile file(dataDir.filePath(QStringLiteral("speed_debug.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line :
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << line.section(QStringLiteral("  "), 1);
        return lines;
    }
    QByteArray fileBytes(const QString& name) const
    {
        QFile file(dataDir.filePath(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dataDir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    // Connects and waits until the core is ready (4.4 s on the manual clock).
    void connectReady()
    {
        TaskProbe<> connect(vpn->connect(links));
        clock.advance(5s);
        ASSERT_TRUE(connect.done());
        ASSERT_EQ(values.status.value(), status::kConnected);
    }
    // The value of the last ProxyEnable write, empty when there was none.
    QString lastProxyEnableWrite() const
    {
        QString last;
        for (const QStringList& call : runner.callsTo(QStringLiteral("reg"))) {
            if (call.value(0) == QLatin1String("add") && call.value(3) == QLatin1String("ProxyEnable"))
                last = call.value(7);
        }
        return last;
    }

    void useToggles(bool ruDirect, bool tlsFragment)
    {
        ProSettings settings;
        settings.ruDirect = ruDirect;
        settings.tlsFragment = tlsFragment;
        settings.save(preferences);
    }
    bool reconnectLoopFree()
    {
        return ::reconnectLoopFree(*vpn, links, dataDir.filePath(QStringLiteral("speed_debug.txt")));
    }
    int count(const QStringList& lines, const QString& prefix) const
    {
        return int(std::count_if(
            lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }));
    }

    QTemporaryDir dataDir;
    QTemporaryDir binDir;
    MemoryPreferences preferences;
    ConnectionValues values;
    QStringList links { QStringLiteral("vless://one"), QStringLiteral("vless://two") };
    std::string builtConfig = "{\"inbounds\":[]}";
    bool buildFails = false;
    std::map<int, PortListener> portHolders; // what the system's socket table would say
    QStringList addresses;
    int interfaceListings = 0;
    int pollStarts = 0;
    int pollStops = 0;
    std::vector<QString> statuses;
    struct Build {
        QStringList links;
        bool ruDirect;
        bool bypass;
    };
    std::vector<Build> builtWith;
    std::vector<std::string> secrets; // the control secret of every build, in order
    int textRewrites = 0; // of a finished text: only the previous connect's file needs them
    std::unique_ptr<DesktopVpn> vpn;
};
