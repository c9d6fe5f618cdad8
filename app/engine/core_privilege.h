#pragma once

#include "model/core_privilege_gap.h"

#include <QString>

#include <optional>

// Whether a core started from that file would have cap_net_admin: as root, or with it in our
// ambient set, it inherits it; otherwise its file must carry it (permitted and effective) on a
// mount without nosuid. Nothing on systems without file capabilities. A file that cannot be
// read counts as carrying none.
std::optional<CorePrivilegeGap> missingCorePrivilege(const QString& corePath);
