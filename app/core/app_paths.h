#pragma once

#include <QString>

#include <optional>

// Sets the organisation and application names that the per-user directories derive from.
// Call once, before the first appSupportDir().
void setApplicationIdentity();

// The per-user application-support directory ("TARN VPN"), created on first use.
QString appSupportDir();

// The directory of the running executable.
QString executableDir();

// The packaged asset folder beside the executables: data/<asset dir>/assets.
QString assetsDir();

// The external storage directory of phone hosts; desktop hosts have none.
std::optional<QString> externalStorageDir();
