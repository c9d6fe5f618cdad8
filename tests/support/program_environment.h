#pragma once

#include <QProcessEnvironment>
#include <QString>

class QTemporaryDir;

// The environment of a program copied into programDir and run by a test: a private home with
// its data and configuration folders, the fake system tools first on PATH and recording into
// (and keeping their settings in) that home, a GNOME session, taskkill confined to what runs from programDir,
// and the program's library found in libraryDir, where the build put it.
QProcessEnvironment fakeToolEnvironment(const QTemporaryDir& home, const QString& fakeTools,
    const QString& programDir, const QString& libraryDir);
