/*
 * Defines the category at warning level: info lines stay silent, warnings pass.
 */
#include "startup/desktop_log.h"

Q_LOGGING_CATEGORY(lcDesktop, "tarn.desktop", QtWarningMsg)
