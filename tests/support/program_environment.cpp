/*
 * Copies the test's own environment and overrides what would lead a program to the user's real
 * files and tools. Only paths are set, nothing is created, and home must outlive the program,
 * since a QTemporaryDir by default deletes its folder when destroyed.
 */
#include "program_environment.h"

#include <QTemporaryDir>

QProcessEnvironment fakeToolEnvironment(
    const QTemporaryDir& home, const QString& fakeTools, const QString& programDir, const QString& libraryDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    // With "/f" and "/usr/bin" this gives "/f:/usr/bin": fakes win, other tools are still found.
    environment.insert("PATH", fakeTools + u':' + environment.value("PATH"));
    environment.insert("TARN_FAKE_TOOL_LOG", home.filePath("tools.log"));
    environment.insert("TARN_FAKE_REGISTRY", home.filePath("registry.json"));
    environment.insert("TARN_FAKE_GSETTINGS", home.filePath("gsettings.json"));
    // A desktop whose proxy setting the fakes keep, whatever the machine's session is.
    environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
    environment.insert("TARN_FAKE_TASKKILL_SCOPE", programDir);
    environment.insert("LD_LIBRARY_PATH", libraryDir);
    return environment;
}
