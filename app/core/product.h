#pragma once

#include <QString>

// Who the program is to the system: its name (window title, tray, organisation and application
// in the preferences store and the application-support path) and its deep-link scheme
// (compared without regard to case).
namespace product {
inline const QString kName = QStringLiteral("TARN VPN");
inline const QString kDeepLinkScheme = QStringLiteral("dovedur:");
} // namespace product
