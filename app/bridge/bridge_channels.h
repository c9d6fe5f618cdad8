#pragma once

#include <QString>

// Names that the native core plug-in answers on.
namespace bridge {

inline const QString kMethodChannel = QStringLiteral("corevane/methods");
inline const QString kStateChannel = QStringLiteral("corevane/state");
inline const QString kStatsChannel = QStringLiteral("corevane/stats");

namespace method {
inline const QString kInitialize = QStringLiteral("initialize");
inline const QString kSyncRuntimeState = QStringLiteral("syncRuntimeState");
inline const QString kGetSingboxVersion = QStringLiteral("getSingboxVersion");
inline const QString kGetState = QStringLiteral("getState");
} // namespace method

} // namespace bridge
