#pragma once

#include <QString>
#include <QStringList>

// Runs the current test once more, alone, as a child of "unshare" with the given namespace
// options (-n, -m ...) and with the variable `mark` set to 1 in its environment, and takes the
// child's verdict (a skip in the child is a skip here). False in the parent, which then ends its
// test; true in the child, whose test goes on with its body:
//
//     if (!insidePrivateNamespaces("TARN_…_IN_NAMESPACE", { "-n" }))
//         return;
bool insidePrivateNamespaces(const char* mark, const QStringList& unshareOptions, int limitMs = 220000);

// A short run of a system tool: its exit code (-1 when it crashed or outlived the limit) and its
// standard output and error, merged.
struct ToolRun {
    int exitCode;
    QString output;
};
ToolRun runTool(const QString& program, const QStringList& arguments, int limitMs = 30000);
