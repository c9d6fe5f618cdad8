#pragma once

#include <QString>

// tarnctl beside a copy of the real core, tarn-netclean, tarn-netguard and the shipped rule
// sets in binDir, as the program ships; the core is binDir/tarn-core. A failed step fails the
// current test (check HasFatalFailure()).
void copyProgram(const QString& binDir);
