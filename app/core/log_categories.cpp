/*
 * Defines the logging categories with warning as their lowest enabled level, so debug and info
 * messages need a filter rule to appear.
 */
#include "core/log_categories.h"

Q_LOGGING_CATEGORY(lcCore, "tarn.core", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "tarn.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSubscriptions, "tarn.subscriptions", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStartup, "tarn.startup", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "tarn.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBridge, "tarn.bridge", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDesktop, "tarn.desktop", QtWarningMsg)
