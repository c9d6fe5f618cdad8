#pragma once

#include <QStringList>

// The command-line option of the run that only puts the network back: what a previous session
// that ended without its restore (a power loss, a killed session) left of the core, its
// routing rules and the system proxy is cleared, and the process ends without a window. The
// package runs it at every sign-in.
inline constexpr char kRestoreNetworkOption[] = "--restore-network";

bool isRestoreNetworkRun(const QStringList& arguments);

// Runs that restore and returns the exit code. A running instance owns the network (its core
// is no orphan): then nothing is touched.
int runNetworkRestore(int argc, char** argv);
