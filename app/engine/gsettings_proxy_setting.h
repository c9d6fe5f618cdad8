#pragma once

#include "core/process_runner.h"
#include "engine/proxy_setting.h"

#include <QString>

#include <optional>

// GNOME's proxy setting (org.gnome.system.proxy), written with the "gsettings" tool. On:
// the http and https host and port, then mode 'manual' last, so that no reader sees 'manual'
// with another program's hosts. Off: mode 'none', and only while the setting still reads
// manual 127.0.0.1:12434. The hosts to bypass are the user's own and stay as they are.
//
// "gsettings set" exits 0 even when nothing was committed (no session bus, a dead dconf), so
// a switch is judged by reading the setting back.
class GSettingsProxySetting final : public ProxySetting {
public:
    enum class Presence {
        Expected, // the session's desktop reads this setting: missing, it is worth a warning
        Optional, // an unknown desktop: without the tool or its schema nothing is done
    };
    GSettingsProxySetting(ProcessRunner& processes, Presence presence);

    QCoro::Task<> switchTo(bool on, const ProxySwitchQueue& queue) override;

private:
    // The setting as gsettings prints it ("'manual'", "'127.0.0.1'", "12434").
    struct Reading {
        QString mode;
        QString host;
        QString port;
        bool namesTheCore() const;
    };
    // One value; nothing when the tool, the schema or the key cannot be read.
    QCoro::Task<std::optional<QString>> get(QString schema, QString key);
    QCoro::Task<std::optional<Reading>> read();
    QCoro::Task<> set(QString schema, QString key, QString value);

    ProcessRunner& m_processes;
    Presence m_presence;
};
