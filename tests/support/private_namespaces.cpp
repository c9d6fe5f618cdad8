/*
 * Starts the running gtest program again through unshare, filtered to the current test, and turns
 * the child's merged output and exit code into the parent's result. Both processes reach
 * insidePrivateNamespaces(); the mark in the environment tells them apart, so the child goes on
 * instead of starting a child of its own. A separate helper runs a tool under a time limit.
 */
#include "private_namespaces.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// The current test once more in the namespaces; its verdict becomes this test's.
void rerunInside(const char* mark, const QStringList& unshareOptions, int limitMs)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(mark), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QStringLiteral("unshare"),
        unshareOptions
            + QStringList { QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name()) });
    const bool finished = child.waitForFinished(limitMs);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    std::cout << output.toStdString() << std::flush;
    if (!finished) {
        ADD_FAILURE() << "the run in private namespaces did not end within " << limitMs << " ms";
    } else if (output.contains("skipped: ")) {
        GTEST_SKIP() << "skipped in the private namespaces";
    } else {
        EXPECT_EQ(child.exitCode(), 0);
        // Exit code 0 is not enough: a filter that matches no test also gives it, but then gtest
        // reports 0 tests passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << "the run in private namespaces did not pass";
    }
}

} // namespace

bool insidePrivateNamespaces(const char* mark, const QStringList& unshareOptions, int limitMs)
{
    if (qEnvironmentVariable(mark) == QStringLiteral("1"))
        return true;
    rerunInside(mark, unshareOptions, limitMs);
    return false;
}

ToolRun runTool(const QString& program, const QStringList& arguments, int limitMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so that gives -1 as well.
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return { -1, QString::fromUtf8(process.readAll()) };
    }
    // After a crash exitCode() means nothing, hence the check of exitStatus() first.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll()) };
}
