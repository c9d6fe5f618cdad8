#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The real tunnel core that scripts/core builds from its Go module: found through the
// TARN_REAL_CORE variable, else where scripts/core caches the pinned version.
namespace realcore {

// The core's path when it was built, else nothing.
std::optional<QString> path();
// Why the tests skip when there is no core; the first word is the one CTest looks for.
QString missingReason();

struct Run {
    int exitCode = -1;
    bool finished = false;
    QByteArray output; // standard output and standard error, merged
};

// Runs the core with the arguments in the working directory, with exactly the environment
// given, to its end or the limit (then it is killed and `finished` is false).
Run run(const QStringList& arguments, const QString& workingDirectory, const QProcessEnvironment& environment,
    int limitMs = 30000);

// The inherited environment plus the two variables a connect adds.
QProcessEnvironment connectEnvironment();

// Copies the shipped rule sets to where a program in programDir looks for them; false on failure.
bool installRuleSets(const QString& programDir);

} // namespace realcore

// Skips the current test, saying why, when the core could not be built.
#define REQUIRE_REAL_CORE()                                                                                  \
    do {                                                                                                     \
        if (!realcore::path())                                                                               \
            GTEST_SKIP() << realcore::missingReason().toStdString();                                         \
    } while (false)
