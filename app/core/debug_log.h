#pragma once

#include "core/clock.h"

#include <QString>

// The engine's decision log, speed_debug.txt in the application-support directory: one line
// per decision, "<local ISO time>  <message>\n" in UTF-8. It writes nowhere until a
// directory is set (the first connect sets it) and never fails: a missing directory, a
// locked file or a full disk just lose the line.
class DebugLog {
public:
    static constexpr const char* kFileName = "speed_debug.txt";

    explicit DebugLog(const Clock& clock)
        : m_clock(clock)
    {
    }

    void setDirectory(const QString& directory) { m_directory = directory; }
    const QString& directory() const { return m_directory; }
    QString path() const;

    // Cuts the file back past 2 MiB, then appends the line. Synchronous.
    void write(const QString& message) noexcept;

private:
    const Clock& m_clock;
    QString m_directory;
};
