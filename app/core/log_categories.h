#pragma once

#include <QLoggingCategory>

// One category per subsystem. Warnings show by default and nothing below them does;
// QT_LOGGING_RULES turns more on, for example "tarn.engine.debug=true". A failure that is
// swallowed on purpose still writes one warning line in its subsystem's category. The
// engine's decision log (speed_debug.txt) is a file of its own and does not go through these.
// The building blocks themselves (a detached task that failed with nobody to tell).
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcSubscriptions)
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcBridge)
// The desktop's hand-off trace (informational lines, off by default; support sessions and
// the end-to-end tests turn it on with "tarn.desktop.info=true").
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
