#pragma once

#include "model/core_privilege_gap.h"

#include <QString>

// The toast for a connect the core's missing privilege refused: what is missing and the one
// command that grants it, with the path quoted for a shell when it needs quoting.
QString corePrivilegeText(const CorePrivilegeGap& gap);
