#pragma once

#include <QLoggingCategory>

// What the desktop side does with hand-offs, off by default; QT_LOGGING_RULES
// "tarn.desktop.info=true" shows it (support sessions, the end-to-end tests).
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
