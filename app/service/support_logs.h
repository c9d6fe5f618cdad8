#pragma once

#include <QString>

#include <optional>

class Clock;
class Preferences;

struct SupportLogsDeps {
    // Where the engine keeps its logs and the core configuration.
    QString dataDir;
    // Where the archive goes: the user's downloads folder.
    QString outputDir;
    const Preferences& preferences;
    const Clock& clock;
    // The program's version and the operating system, as the archive names them.
    QString version;
    QString system;
};

// Packs what support needs to see what went wrong into one zip archive the user can send to
// the bot: the decision log whole, the end of the core's log, the version, the system, the
// toggles and the core configuration, with every server address, user id, key, short id and
// secret taken out of the configuration and of both logs.
class SupportLogs {
public:
    // The archive's name inside the output folder starts with this, followed by the local time.
    static constexpr char kArchivePrefix[] = "tarn-vpn-logs-";
    // The core's log is cut to its last 512 KiB, the size it is cut back to itself.
    static constexpr qint64 kCoreLogTail = 524288;
    static constexpr char kAboutName[] = "about.txt";

    explicit SupportLogs(SupportLogsDeps deps);

    // Writes the archive and answers its full path; nothing when it could not be written (one
    // warning in tarn.ui says why). Synchronous: it reads and writes a few megabytes at most.
    std::optional<QString> writeArchive() const;

    const QString& outputDir() const { return m_deps.outputDir; }

private:
    SupportLogsDeps m_deps;
};

// The version this build carries and the system it runs on, for the production assembly.
QString programVersion();
QString systemDescription();
