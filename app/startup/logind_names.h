#pragma once

#include <QString>

// Where logind's manager answers on the system bus.
namespace logind {
inline const QString kService = QStringLiteral("org.freedesktop.login1");
inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
inline const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace logind
