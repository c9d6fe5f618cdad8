#pragma once

#include "core/process_runner.h"
#include "engine/proxy_setting.h"

#include <QString>
#include <QStringList>

#include <optional>

// KDE's proxy setting: the "Proxy Settings" group of kioslaverc, written with kwriteconfig5 or
// kwriteconfig6 (Plasma 6 ships only the latter), after which KIO's programs are told to read
// it again. On: the http and https proxy ("http://127.0.0.1 12434", as KDE's own dialog writes
// it), then ProxyType 1 last. Off: ProxyType 0, and only while httpProxy still names the core's
// address. Unlike gsettings, the tool's exit code tells whether the file was written.
class KioProxySetting final : public ProxySetting {
public:
    // preferredVersion: 6 or 5, the session's KDE_SESSION_VERSION; the other tool stands in
    // when that one is not installed.
    KioProxySetting(ProcessRunner& processes, int preferredVersion);

    QCoro::Task<> switchTo(bool on, const ProxySwitchQueue& queue) override;

private:
    // Runs kwriteconfig or kreadconfig (tool "write" or "read") of the preferred version, or
    // the other one when it cannot be started.
    QCoro::Task<ProcessResult> runConfigTool(QString tool, QStringList arguments);
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<bool> write(QString key, QString value);
    QCoro::Task<> announce();

    ProcessRunner& m_processes;
    QStringList m_versions; // preferred first
};
