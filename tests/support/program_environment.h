#pragma once

#include <QProcessEnvironment>
#include <QString>

class QTemporaryDir;

// The environment of a program copied into programDir and run by a test: a private home with
// its data and configuration folders, the fake Windows tools first on PATH and recording into
// that home, taskkill confined to what runs from programDir, and the program's library found in
// libraryDir, where the build put it.
QProcessEnvironment fakeToolEnvironment(const QTemporaryDir& home, const QString& fakeTools,
    const QString& programDir, const QString& libraryDir);
